// One command to the test server: the command document in canonical or
// relaxed Extended JSON in, the reply out as one line of canonical Extended
// JSON. Tests seed with it what the program cannot write (int64, bool,
// null, decimal128, dates before 1970) and set fail points.
//
//   node client.mjs PORT '{"insert": "items", "documents": [...], "$db": "sales"}'
//
// Exit status 1 when the reply's ok is not 1.
import net from 'node:net';
import { BSON, EJSON } from 'bson';

const OP_MSG = 2013;
const [port, text] = process.argv.slice(2);
const command = EJSON.parse(text, { relaxed: false });
if (command.$db === undefined) command.$db = 'admin';
const body = BSON.serialize(command);
const header = Buffer.alloc(16);
header.writeInt32LE(16 + 4 + 1 + body.length, 0);
header.writeInt32LE(1, 4);
header.writeInt32LE(0, 8);
header.writeInt32LE(OP_MSG, 12);
const message = Buffer.concat([header, Buffer.alloc(5), body]);

const socket = net.connect(Number(port), '127.0.0.1', () => socket.write(message));
let received = Buffer.alloc(0);
socket.on('data', (chunk) => {
  received = Buffer.concat([received, chunk]);
  if (received.length < 4 || received.length < received.readInt32LE(0)) return;
  const reply = BSON.deserialize(received.subarray(21, received.readInt32LE(0)), { promoteValues: false });
  console.log(EJSON.stringify(reply, { relaxed: false }));
  socket.end();
  process.exitCode = Number(reply.ok) === 1 ? 0 : 1;
});
socket.on('error', (error) => {
  console.error(error.message);
  process.exitCode = 1;
});
