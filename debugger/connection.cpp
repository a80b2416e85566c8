// The debugger's socket, framing, acks and deadlines.
#include "debugger/connection.h"

#include <cstdio>
#include <cstring>

#include "debugger/messages.h"
#include "platform/socket.h"

namespace zolk {

// Carries framed messages over one socket and turns a failed wait, a bad header or a wrong ack
// into one outcome: dbg_abort closes the socket, empties the port text and throws. A send writes
// the whole message, then reads the ack with dbg_recv_number; a receiver first reads the length
// with dbg_recv_number, then the payload with dbg_recv. The socket, the port text and the library
// flag are shared by these functions, so dbg_connect or dbg_attach has to come first.
dbg_wait_settings dbg_waits = {200, 10000};

namespace {

int dbg_socket = socket_none;
bool library_started = false;
char* debug_port = nullptr;

// Milliseconds left before deadline (0 when it has passed).
int32_t time_left(int64_t deadline) {
  int64_t left = deadline - socket_clock_ms();
  return left > 0 ? static_cast<int32_t>(left) : 0;
}

// Writes every byte before the deadline, or drops the connection.
void send_all(const char* data, uint32_t length, int64_t deadline) {
  uint32_t sent = 0;
  while (sent < length) {
    // The deadline is fixed by the caller, so each round waits only for what is left of it; a slow
    // peer that takes a few bytes at a time cannot stretch the total.
    if (socket_wait(dbg_socket, true, time_left(deadline)) != 1) dbg_abort();
    int32_t n = socket_send_some(dbg_socket, data + sent, length - sent);
    if (n < 0) dbg_abort();
    sent += static_cast<uint32_t>(n);
  }
}

// Reads exactly n bytes before the deadline, or drops the connection.
void receive_all(char* out, uint32_t n, int64_t deadline) {
  uint32_t got = 0;
  while (got < n) {
    int ready = socket_wait(dbg_socket, false, time_left(deadline));
    if (ready != 1) dbg_abort();
    int32_t r = socket_receive_some(dbg_socket, out + got, n - got);
    if (r < 0) dbg_abort();
    got += static_cast<uint32_t>(r);
  }
}

// The header of a number: its letter and digits; returns their count.
uint32_t header_text(uint32_t number, char* out /* 11 bytes */) {
  // The largest uint32_t has 10 digits, so 11 bytes hold them with the NUL; out needs 11 as well,
  // for the letter and the digits without a NUL. 123 gives "D123", since 'A' + 3 is 'D'.
  char digits[11];
  int d = std::snprintf(digits, sizeof digits, "%u", number);
  out[0] = static_cast<char>('A' + d);
  std::memcpy(out + 1, digits, static_cast<size_t>(d));
  return static_cast<uint32_t>(d) + 1;
}

}  // namespace

bool dbg_connected() { return dbg_socket != socket_none; }

void dbg_attach(int fd, char* port_text) {
  dbg_socket = fd;
  // The pointer is kept, not the text: dbg_abort writes through it later, so the text has to
  // outlive the connection.
  debug_port = port_text;
  dbg_messages_attach();
}

void dbg_connect(uint32_t address, char* port_text) {
  if (!socket_library_start()) return;
  library_started = true;
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                (address >> 8) & 0xFF, address & 0xFF);
  int fd = socket_connect(text, port_text, dbg_waits.connect);
  if (fd == socket_none) {
    socket_library_end();
    library_started = false;
    port_text[0] = '\0';
    return;
  }
  dbg_attach(fd, port_text);
}

void dbg_send(const char* message, uint32_t length, int32_t expected) {
  if (!dbg_connected()) dbg_abort();
  send_all(message, length, socket_clock_ms() + dbg_waits.payload);
  // The ack has its own wait, starting after the last byte is sent.
  if (dbg_recv_number(dbg_waits.payload) != expected) dbg_abort();
}

int32_t dbg_recv(char* buffer, int32_t n, int32_t wait_ms, int32_t ack) {
  if (!dbg_connected() || n < 0) dbg_abort();
  receive_all(buffer, static_cast<uint32_t>(n), socket_clock_ms() + wait_ms);
  buffer[n] = '\0';
  if (ack >= 1) {
    char header[11];
    uint32_t length = header_text(static_cast<uint32_t>(ack), header);
    send_all(header, length, socket_clock_ms() + dbg_waits.payload);
  }
  return n;
}

int32_t dbg_recv_number(int32_t wait_ms) {
  if (!dbg_connected()) dbg_abort();
  char letter = 0;
  receive_all(&letter, 1, socket_clock_ms() + wait_ms);
  // These letters mean one to nine digits, so digits cannot overrun and the largest number,
  // 999999999, fits an int32_t.
  if (letter < 'B' || letter > 'J') dbg_abort();
  char digits[9];
  uint32_t count = static_cast<uint32_t>(letter - 'A');
  receive_all(digits, count, socket_clock_ms() + dbg_waits.payload);
  int32_t number = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (digits[i] < '0' || digits[i] > '9') dbg_abort();
    number = number * 10 + (digits[i] - '0');
  }
  return number;
}

void dbg_close() {
  if (dbg_socket != socket_none) {
    socket_close(dbg_socket);
    dbg_socket = socket_none;
  }
  // Only dbg_connect sets this flag; a socket handed straight to dbg_attach leaves the library
  // alone.
  if (library_started) {
    socket_library_end();
    library_started = false;
  }
}

void dbg_abort() {
  dbg_close();
  if (debug_port != nullptr) debug_port[0] = '\0';
  throw dbg_socket_failure{};
}

char* dbg_frame(char* payload, uint32_t payload_length, uint32_t* message_length) {
  char header[11];
  uint32_t length = header_text(payload_length, header);
  // The header is laid so that it ends where the payload starts: a payload of 5 bytes gets "B5" in
  // the two bytes before it. At most 11 bytes are used, within dbg_header_room.
  char* start = payload - length;
  std::memcpy(start, header, length);
  *message_length = length + payload_length;
  return start;
}

void dbg_post(char* payload, uint32_t payload_length) {
  if (!dbg_connected()) return;
  uint32_t length = 0;
  const char* message = dbg_frame(payload, payload_length, &length);
  try {
    // The ack counts the payload alone, without its header. When this throws, dbg_abort has
    // already closed the socket, so later posts return at the check above.
    dbg_send(message, length, static_cast<int32_t>(payload_length));
  } catch (const dbg_socket_failure&) {
  }
}

}  // namespace zolk
