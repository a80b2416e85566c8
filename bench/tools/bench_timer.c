/* bench_timer: runs one command many times, each with a given file on standard input, and
 * prints the spread of its wall times and its peak RSS on one line:
 *
 *   runs=200 min_ms=1.021 median_ms=1.080 max_ms=1.392 mad_ms=0.012 mean_ms=1.085
 *   stddev_ms=0.031 rss_kib=2512
 *
 * (one line; wrapped here). Each run is spawned directly (no shell, so nothing is
 * subtracted), standard output and standard error go to /dev/null, and the time is taken from
 * just before the spawn to the end of the wait. mad_ms is the median absolute deviation from
 * the median; rss_kib the largest peak resident set of the timed runs (getrusage's ru_maxrss,
 * what GNU time prints as %M; the timer is linked statically so that its own few pages, which
 * the kernel counts into the child's peak up to its exec, stay below any program's).
 * A bench tool, not part of the product (built by tools/build_timer.sh).
 *
 * usage: bench_timer [-n runs] [-w warmup] [-i stdin-file] [-e NAME=VALUE]... [-k] command [arg...]
 *   -n runs     timed runs (default 100)
 *   -w warmup   untimed runs first (default 10)
 *   -i file     each run's standard input (default /dev/null)
 *   -e N=V      set N in the command's environment (repeatable)
 *   -k          keep going when a run exits with a failure status (else: stop, exit status 1)
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct options {
  long runs, warmup;
  const char* input;
  int keep_going;
  char** command;
};

static void usage(void) {
  fprintf(stderr,
          "usage: bench_timer [-n runs] [-w warmup] [-i stdin-file] [-e NAME=VALUE]... [-k] "
          "command [arg...]\n");
  exit(2);
}

static long count_of(const char* text) {
  char* end;
  long n = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || n < 0 || n > 1000000) usage();
  return n;
}

static struct options options_of(int argc, char** argv) {
  struct options o = {100, 10, "/dev/null", 0, NULL};
  int c;
  while ((c = getopt(argc, argv, "+n:w:i:e:k")) != -1) {
    switch (c) {
      case 'n': o.runs = count_of(optarg); break;
      case 'w': o.warmup = count_of(optarg); break;
      case 'i': o.input = optarg; break;
      case 'e':
        if (strchr(optarg, '=') == NULL || putenv(optarg) != 0) usage();
        break;
      case 'k': o.keep_going = 1; break;
      default: usage();
    }
  }
  if (optind >= argc || o.runs < 1) usage();
  if (access(o.input, R_OK) != 0) {
    fprintf(stderr, "bench_timer: cannot read %s: %s\n", o.input, strerror(errno));
    exit(2);
  }
  o.command = argv + optind;
  return o;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* One run: its wall time in ms, and its peak RSS in KiB through *rss_kib. glibc's posix_spawn
 * starts the child without copying the timer's pages (as hyperfine -N does). */
static double run_once(const struct options* o, long* rss_kib) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, o->input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  double start = now_ms();
  pid_t pid;
  int err = posix_spawnp(&pid, o->command[0], &actions, NULL, o->command, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    fprintf(stderr, "bench_timer: cannot start %s: %s\n", o->command[0], strerror(err));
    exit(1);
  }
  int status;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      perror("bench_timer: wait4");
      exit(1);
    }
  }
  double ms = now_ms() - start;
  if (!o->keep_going && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    fprintf(stderr, "bench_timer: %s failed (%s %d); -k keeps going\n", o->command[0],
            WIFEXITED(status) ? "exit status" : "signal",
            WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    exit(1);
  }
  *rss_kib = usage.ru_maxrss;
  return ms;
}

static int ascending(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The median of n sorted values. */
static double median_of(const double* v, long n) {
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static void report(double* times, long n, long rss_kib) {
  qsort(times, (size_t)n, sizeof *times, ascending);
  double median = median_of(times, n), sum = 0, squares = 0;
  double* deviations = malloc((size_t)n * sizeof *deviations);
  if (deviations == NULL) exit(1);
  for (long i = 0; i < n; i++) {
    sum += times[i];
    deviations[i] = fabs(times[i] - median);
  }
  double mean = sum / (double)n;
  for (long i = 0; i < n; i++) squares += (times[i] - mean) * (times[i] - mean);
  qsort(deviations, (size_t)n, sizeof *deviations, ascending);
  printf("runs=%ld min_ms=%.3f median_ms=%.3f max_ms=%.3f mad_ms=%.3f mean_ms=%.3f stddev_ms=%.3f rss_kib=%ld\n",
         n, times[0], median, times[n - 1], median_of(deviations, n), mean,
         n > 1 ? sqrt(squares / (double)(n - 1)) : 0.0, rss_kib);
  free(deviations);
}

int main(int argc, char** argv) {
  struct options o = options_of(argc, argv);
  double* times = malloc((size_t)o.runs * sizeof *times);
  if (times == NULL) return 1;
  long rss_kib = 0, rss;
  for (long i = 0; i < o.warmup; i++) run_once(&o, &rss);
  for (long i = 0; i < o.runs; i++) {
    times[i] = run_once(&o, &rss);
    if (rss > rss_kib) rss_kib = rss;
  }
  report(times, o.runs, rss_kib);
  free(times);
  return 0;
}
