/* bench_timer: runs commands many times, each run with a given file on standard input, and
 * prints for each command the spread of its wall times and its peak RSS on one line:
 *
 *   runs=200 min_ms=1.021 median_ms=1.080 max_ms=1.392 mad_ms=0.012 mean_ms=1.085
 *   stddev_ms=0.031 rss_kib=2512
 *
 * (one line; wrapped here). Several commands, separated by the argument ---, are interleaved:
 * round after round, each command that still has runs to do runs once, so that a machine whose
 * load drifts slows all of them alike. Each run is spawned directly (no shell, so nothing is
 * subtracted), standard output and standard error go to /dev/null, and the time is taken from
 * just before the spawn to the end of the wait. mad_ms is the median absolute deviation from
 * the median; rss_kib the largest peak resident set of the timed runs (getrusage's ru_maxrss,
 * what GNU time prints as %M; the timer is linked statically so that its own few pages, which
 * the kernel counts into the child's peak up to its exec, stay below any program's).
 * A bench tool, not part of the product (built by tools/build_timer.sh).
 *
 * usage: bench_timer JOB [--- JOB]...
 *   JOB: [-n runs] [-w warmup] [-i stdin-file] [-e NAME=VALUE]... [-k] command [arg...]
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

struct job {
  long runs, warmup, done;
  const char* input;
  int keep_going;
  char** command;    /* ends with NULL (the --- that followed it is overwritten) */
  char** env;        /* the -e settings, then the rest of the timer's own environment */
  double* times;
  long rss_kib;
};

static void usage(void) {
  fprintf(stderr,
          "usage: bench_timer JOB [--- JOB]...\n"
          "  JOB: [-n runs] [-w warmup] [-i stdin-file] [-e NAME=VALUE]... [-k] command [arg...]\n");
  exit(2);
}

static void* allocated(size_t bytes) {
  void* p = malloc(bytes);
  if (p == NULL) {
    fprintf(stderr, "bench_timer: out of memory\n");
    exit(1);
  }
  return p;
}

static long count_of(const char* text) {
  char* end;
  long n = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || n < 0 || n > 1000000) usage();
  return n;
}

/* Whether the setting "NAME=..." names one of the n settings in env. */
static int set_in(const char* setting, char** env, size_t n) {
  size_t name = (size_t)(strchr(setting, '=') - setting) + 1;
  for (size_t k = 0; k < n; k++)
    if (strncmp(setting, env[k], name) == 0) return 1;
  return 0;
}

/* Reads one job from argv[*at] on; leaves *at after the --- that ends it (or at argc). */
static struct job job_of(int argc, char** argv, int* at) {
  struct job j = {100, 10, 0, "/dev/null", 0, NULL, NULL, NULL, 0};
  size_t own = 0, inherited = 0;
  while (environ[inherited] != NULL) inherited++;
  j.env = allocated((size_t)(argc + inherited + 1) * sizeof *j.env);
  int i = *at;
  for (; i < argc && argv[i][0] == '-' && strcmp(argv[i], "---") != 0; i++) {
    const char* o = argv[i];
    if (strcmp(o, "-k") == 0) { j.keep_going = 1; continue; }
    if (o[1] == '\0' || o[2] != '\0' || strchr("nwie", o[1]) == NULL || i + 1 >= argc) usage();
    const char* value = argv[++i];
    if (o[1] == 'n') j.runs = count_of(value);
    else if (o[1] == 'w') j.warmup = count_of(value);
    else if (o[1] == 'i') j.input = value;
    else if (strchr(value, '=') == NULL) usage();
    else j.env[own++] = argv[i];
  }
  size_t n = own;
  for (size_t k = 0; k < inherited; k++)
    if (strchr(environ[k], '=') == NULL || !set_in(environ[k], j.env, own)) j.env[n++] = environ[k];
  j.env[n] = NULL;
  j.command = argv + i;
  while (i < argc && strcmp(argv[i], "---") != 0) i++;
  if (argv + i == j.command || j.runs < 1) usage();
  if (i < argc) argv[i++] = NULL;
  *at = i;
  if (access(j.input, R_OK) != 0) {
    fprintf(stderr, "bench_timer: cannot read %s: %s\n", j.input, strerror(errno));
    exit(2);
  }
  j.times = allocated((size_t)j.runs * sizeof *j.times);
  return j;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* One run: its wall time in ms, and its peak RSS in KiB through *rss_kib. glibc's posix_spawn
 * starts the child without copying the timer's pages (as hyperfine -N does). */
static double run_once(const struct job* j, long* rss_kib) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, j->input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  double start = now_ms();
  pid_t pid;
  int err = posix_spawnp(&pid, j->command[0], &actions, NULL, j->command, j->env);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    fprintf(stderr, "bench_timer: cannot start %s: %s\n", j->command[0], strerror(err));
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
  if (!j->keep_going && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    fprintf(stderr, "bench_timer: %s failed (%s %d); -k keeps going\n", j->command[0],
            WIFEXITED(status) ? "exit status" : "signal",
            WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    exit(1);
  }
  *rss_kib = usage.ru_maxrss;
  return ms;
}

/* One round: the job's next run, when it has one left. Returns 0 when it had none. */
static int step(struct job* j) {
  if (j->done >= j->warmup + j->runs) return 0;
  long rss;
  double ms = run_once(j, &rss);
  if (j->done >= j->warmup) {
    j->times[j->done - j->warmup] = ms;
    if (rss > j->rss_kib) j->rss_kib = rss;
  }
  j->done++;
  return 1;
}

static int ascending(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The median of n sorted values. */
static double median_of(const double* v, long n) {
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static void report(const struct job* j) {
  double* t = j->times;
  long n = j->runs;
  qsort(t, (size_t)n, sizeof *t, ascending);
  double median = median_of(t, n), sum = 0, squares = 0;
  double* deviations = allocated((size_t)n * sizeof *deviations);
  for (long i = 0; i < n; i++) {
    sum += t[i];
    deviations[i] = fabs(t[i] - median);
  }
  double mean = sum / (double)n;
  for (long i = 0; i < n; i++) squares += (t[i] - mean) * (t[i] - mean);
  qsort(deviations, (size_t)n, sizeof *deviations, ascending);
  printf("runs=%ld min_ms=%.3f median_ms=%.3f max_ms=%.3f mad_ms=%.3f mean_ms=%.3f stddev_ms=%.3f rss_kib=%ld\n",
         n, t[0], median, t[n - 1], median_of(deviations, n), mean,
         n > 1 ? sqrt(squares / (double)(n - 1)) : 0.0, j->rss_kib);
  free(deviations);
}

int main(int argc, char** argv) {
  struct job* jobs = allocated((size_t)argc * sizeof *jobs);
  int count = 0, at = 1;
  while (at < argc) jobs[count++] = job_of(argc, argv, &at);
  if (count == 0) usage();
  for (int busy = 1; busy;) {
    busy = 0;
    for (int k = 0; k < count; k++) busy |= step(&jobs[k]);
  }
  for (int k = 0; k < count; k++) report(&jobs[k]);
  return 0;
}
