// The remote debugger's connection: one TCP socket to the debugging client,
// framed messages with their acks, and the failure rule (any socket failure
// or time-out drops the debugger for the rest of the request).
//
// A message is chr('A' + d), the d decimal digits of the payload length and
// the payload (whose first byte is its type); the receiver answers with the
// bare header of the length it received (the ack). B1X is the payload "X".
#pragma once

#include <cstdint>

namespace zolk {

// Total waits in milliseconds; the tests shorten them.
struct dbg_wait_settings {
  int32_t connect;  // the writable poll after connect
  int32_t payload;  // a payload, an ack, or a send
};
extern dbg_wait_settings dbg_waits;

// Free bytes a writer leaves before a payload for its header.
constexpr uint32_t dbg_header_room = 20;

// What dbg_abort throws to the operation that armed its abort point (the
// module fetch, the stop loop). The other senders catch it and lose the
// message.
struct dbg_socket_failure {};

bool dbg_connected();
// Connects to the client's IPv4 address at the port text; port_text is the
// configuration's DEBUG_PORT, emptied when the connection fails or is
// dropped so that nothing tries again. A failure is no error.
void dbg_connect(uint32_t address, char* port_text);
// The connection over a socket already open (a socketpair in the tests).
void dbg_attach(int fd, char* port_text);

// Sends one whole message and waits for its ack, which must equal expected.
void dbg_send(const char* message, uint32_t length, int32_t expected);
// Receives exactly n bytes into buffer (n + 1 bytes, NUL-terminated) within
// wait_ms; with ack at least 1, answers with the ack of that length.
int32_t dbg_recv(char* buffer, int32_t n, int32_t wait_ms, int32_t ack);
// Reads a bare header within wait_ms: a letter 'B' to 'J' and that many
// digits. Returns its number (a payload length, or an ack).
int32_t dbg_recv_number(int32_t wait_ms);

// Closes the socket when there is one.
void dbg_close();
// dbg_close, DEBUG_PORT emptied, then a throw of dbg_socket_failure.
[[noreturn]] void dbg_abort();

// Writes the header right before the payload at payload (which has
// dbg_header_room free bytes before it); returns the message's start and
// sets *message_length.
char* dbg_frame(char* payload, uint32_t payload_length, uint32_t* message_length);
// A framed send whose failure only loses the message (console lines, debug
// texts, traces, the end message); nothing when no client is connected.
void dbg_post(char* payload, uint32_t payload_length);

}  // namespace zolk
