// Converting hiredis replies into script values.
#include "database/redis/redis_reply.h"

#include <vector>

#include "database/redis/redis_command_run.h"
#include "engine/api.h"

namespace zolk {

namespace {

// Nested replies deeper than this are refused as an unknown element type.
constexpr int nesting_limit = 64;

// Decodes a raw hiredis reply through the layout kept in the global hiredis binding, so the
// converters below work on plain fields only.
redis_reply_fields read(const void* reply) { return hiredis_reply_read(reply, hiredis.layout); }

// Declared ahead because element_value and the two container converters call each other.
value_handle redis_reply_array(const redis_reply_fields& r, int depth);
value_handle redis_reply_map(const redis_reply_fields& r, int depth);

// An element of an ARRAY or MAP: STATUS is undefined; ERROR, BOOL and the
// types above MAP raise the container's code.
value_handle element_value(const void* element, int depth, uint32_t code) {
  redis_reply_fields r = read(element);
  switch (r.type) {
    case redis_type_string: return string_create(r.str, static_cast<uint32_t>(r.len));
    // Only the low 32 bits are kept: 4294967297 becomes 1.
    case redis_type_integer: return integer_create(static_cast<int32_t>(r.integer));
    case redis_type_nil: return h_null;
    case redis_type_status: return h_undefined;
    case redis_type_double: return float_create(r.dval);
    case redis_type_array:
      // The depth is that of the container holding this element, 1 at the top. A container at
      // depth 64 may still hold scalars, but an ARRAY or MAP inside it falls through to the raise
      // below.
      if (depth < nesting_limit) return redis_reply_array(r, depth + 1);
      break;
    case redis_type_map:
      if (depth < nesting_limit) return redis_reply_map(r, depth + 1);
      break;
    default: break;
  }
  if (code == 6140) raise_eval_error(6140, "redis関数 reply のデータタイプ　エラー");
  raise_eval_error(6155, "redis関数 reply のデータタイプ　エラー");
}

value_handle redis_reply_array(const redis_reply_fields& r, int depth) {
  array_cell* a;
  auto n = static_cast<uint32_t>(r.elements);
  value_handle array = array_new(n, static_cast<uint32_t>(container_room(n)), &a);
  uint32_t* elements = array_elements(a);
  // Every slot gets a valid handle first, because element_value may create further values or raise
  // while the array is only partly filled.
  for (uint32_t i = 0; i < n; i++) elements[i] = h_undefined;
  for (uint32_t i = 0; i < n; i++) elements[i] = value_retain(element_value(r.element[i], depth, 6140));
  return array;
}

value_handle redis_reply_map(const redis_reply_fields& r, int depth) {
  // A MAP arrives flat as key, value, key, value: 6 elements make 3 pairs, and pair 1 is read from
  // elements 2 and 3. An odd count would leave a key without its value.
  if (r.elements % 2 != 0) raise_eval_error(6145, "redis関数 hash のデータ個数　エラー");
  std::vector<value_pair> pairs(r.elements / 2);
  for (size_t i = 0; i < pairs.size(); i++) {
    redis_reply_fields key = read(r.element[2 * i]);
    // Keys are stricter than values: an INTEGER or STATUS key is refused, though either may stand
    // as a value.
    if (key.type != redis_type_string) raise_eval_error(6150, "redis関数 reply のデータタイプ　エラー");
    pairs[i].key = atom_intern_text(key.str, static_cast<uint32_t>(key.len));
    pairs[i].value = element_value(r.element[2 * i + 1], depth, 6155);
  }
  return hash_create(pairs.data(), static_cast<int32_t>(pairs.size()));
}

}  // namespace

value_handle redis_reply_to_value(const void* reply) {
  redis_reply_fields r = read(reply);
  switch (r.type) {
    case redis_type_string: return string_create(r.str, static_cast<uint32_t>(r.len));
    case redis_type_array: return redis_reply_array(r, 1);
    case redis_type_integer: return integer_create(static_cast<int32_t>(r.integer));
    case redis_type_nil: return h_null;
    case redis_type_status: return h_true;
    // The text comes from redis_last_error, not from the reply's own fields, so convert a reply
    // before another command can replace that text.
    case redis_type_error: raise_eval_error(6205, "redis関数のcommand replyエラー(%s)", redis_last_error);
    case redis_type_double: return float_create(r.dval);
    case redis_type_map: return redis_reply_map(r, 1);
    case redis_type_bignum: raise_eval_error(6215, "redis関数のcommand replyエラー(REDIS_REPLY_BIGNUM)");
    case redis_type_verb: raise_eval_error(6210, "redis関数のcommand replyエラー(REDIS_REPLY_VERB)");
    default: raise_eval_error(6220, "redis関数のcommand replyエラー(%s)", redis_last_error);
  }
}

}  // namespace zolk
