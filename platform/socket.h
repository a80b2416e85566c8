// TCP client sockets for the remote debugger: non-blocking, every wait
// bounded by its caller's deadline.
#pragma once

#include <cstdint>

namespace zolk {

constexpr int socket_none = -1;

// The socket library's start and end (nothing to do on this system).
bool socket_library_start();
void socket_library_end();

// Connects to an IPv4 address text and a port text over TCP, waiting at most
// wait_ms for the connection; the socket stays non-blocking. socket_none
// when the address does not resolve, the peer refuses or the wait ends.
int socket_connect(const char* address, const char* port, int32_t wait_ms);

// Milliseconds of a monotonic clock, for deadlines.
int64_t socket_clock_ms();

// Waits at most wait_ms for the socket to become readable (or writable):
// 1 ready, 0 not within the wait, -1 a failed poll or a socket in error.
int socket_wait(int fd, bool writable, int32_t wait_ms);

// One send or receive call on a non-blocking socket: the bytes moved, 0 when
// the call would block, -1 on an error or (receiving) a closed peer. A send
// to a closed peer fails without raising SIGPIPE.
int32_t socket_send_some(int fd, const char* data, uint32_t length);
int32_t socket_receive_some(int fd, char* out, uint32_t length);

void socket_close(int fd);

}  // namespace zolk
