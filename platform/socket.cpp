// TCP client sockets through getaddrinfo, poll and non-blocking calls.
#include "platform/socket.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zolk {

namespace {

// Runs TCP clients on non-blocking descriptors, with waiting done in poll under a limit from the
// caller. socket_connect turns a numeric address into a descriptor, connect_to starts the
// connection, and connect_finished learns its outcome through socket_wait. Callers use the same
// socket_wait before sending or receiving, and again when a transfer returns 0. The descriptor is
// the only state, owned by the caller until socket_close.
bool set_non_blocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// A connect in progress is done when the socket is writable and holds no
// error: a refused connection polls writable too.
bool connect_finished(int fd, int32_t wait_ms) {
  if (socket_wait(fd, true, wait_ms) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

int connect_to(const addrinfo* address, int32_t wait_ms) {
  int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
  if (fd < 0) return socket_none;
  if (!set_non_blocking(fd)) {
    ::close(fd);
    return socket_none;
  }
  int result = ::connect(fd, address->ai_addr, address->ai_addrlen);
  // errno means something only when connect returned -1; an immediate success passes the same
  // check.
  if ((result == 0 || errno == EINPROGRESS) && connect_finished(fd, wait_ms)) return fd;
  ::close(fd);
  return socket_none;
}

}  // namespace

bool socket_library_start() { return true; }
void socket_library_end() {}

int socket_connect(const char* address, const char* port, int32_t wait_ms) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // Numeric addresses only: a host name fails here instead of starting a look-up that wait_ms
  // could not bound.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address, port, &hints, &found) != 0 || found == nullptr) return socket_none;
  int fd = connect_to(found, wait_ms);
  ::freeaddrinfo(found);
  return fd;
}

int64_t socket_clock_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int socket_wait(int fd, bool writable, int32_t wait_ms) {
  pollfd entry{fd, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
  // The fixed deadline keeps signals from stretching the wait: interrupted after 30 of 100 ms, the
  // next poll gets about 70. A negative wait counts as 0, where poll itself would wait without
  // end.
  int64_t deadline = socket_clock_ms() + (wait_ms < 0 ? 0 : wait_ms);
  for (;;) {
    int64_t left = deadline - socket_clock_ms();
    int result = ::poll(&entry, 1, static_cast<int>(left < 0 ? 0 : left));
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) return -1;
    if (result == 0) return 0;
    // A hang-up still lets a reader take what the peer sent before it.
    if (entry.revents & (POLLERR | POLLNVAL)) return -1;
    if (!writable && (entry.revents & (POLLIN | POLLHUP))) return 1;
    if (writable && (entry.revents & POLLHUP)) return -1;
    return 1;
  }
}

int32_t socket_send_some(int fd, const char* data, uint32_t length) {
  for (;;) {
    ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

int32_t socket_receive_some(int fd, char* out, uint32_t length) {
  for (;;) {
    ssize_t n = ::recv(fd, out, length, 0);
    if (n > 0) return static_cast<int32_t>(n);
    // recv reports a closed peer as 0, which must become -1 here because 0 tells the caller to
    // wait and try again.
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

void socket_close(int fd) {
  if (fd != socket_none) ::close(fd);
}

}  // namespace zolk
