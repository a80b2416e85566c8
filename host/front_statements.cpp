// The statements that send to the front end: sendToFront and alertToFront.
#include "host/front_statements.h"

#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/names.h"
#include "engine/scalars.h"
#include "engine/text.h"
#include "engine/value_store.h"
#include "engine/variables.h"
#include "host/reply_encoding.h"

namespace zolk {

namespace {

// The alert text of an error value: "Exception: CODE=%s, MESSAGE='%s'".
void alert_error(value_handle error) {
  uint32_t code_length, message_length;
  const char* code = error_code_of(error, &code_length);
  const char* message = error_message_of(error, &message_length);
  static const char head[] = "Exception: CODE=";
  static const char middle[] = ", MESSAGE='";
  char storage[512];
  text_buffer text;
  text_buffer_init(&text, storage, sizeof storage);
  // Frees the text when the scope ends, also when an append throws. It is declared after text and
  // so is destroyed while text still exists.
  struct freer {
    text_buffer* t;
    ~freer() { text_buffer_free(t); }
  } release{&text};
  // Code 1340 with message x gives: Exception: CODE=1340, MESSAGE='x'. The minus 1 leaves out each
  // literal's NUL.
  text_buffer_append(&text, head, sizeof head - 1);
  text_buffer_append(&text, code, code_length);
  text_buffer_append(&text, middle, sizeof middle - 1);
  text_buffer_append(&text, message, message_length);
  text_buffer_append(&text, "'", 1);
  front_alert(text.data, static_cast<uint32_t>(text.length));
}

}  // namespace

namespace ops {

// The operand count picks the form. With two or more, the first is evaluated to get the name; with
// one, the operand itself is inspected unevaluated, because the variable's name must be sent along
// with its value.
value_handle op_sendToFront(op_node* node) {
  uint32_t n = node_operand_count(node);
  const uint32_t* operands = node_operands(node);
  if (n >= 2) {
    value_hold name(eval_value(operands[0]));
    // Tested before the second operand is evaluated, so a bad name raises 1325 without that
    // operand's side effects.
    if (kind_of(name.value()) != value_kind::string) raise_eval_error(1325, "オブジェクト名不正");
    value_hold value(eval_value(operands[1]));
    uint32_t length;
    const char* text = string_text(name.value(), &length);
    front_send_value(text, length, value.value());
    return h_undefined;
  }
  value_handle argument = n == 1 ? operands[0] : h_no_value;
  // A string literal, quoted or in backticks, names the variable.
  if (kind_of(argument) == value_kind::string) {
    uint32_t length;
    const char* text = string_text(argument, &length);
    name_atom atom = atom_intern(text, length, name_hash(text, length));
    value_hold value(var_lookup(make_handle(value_kind::name, atom)));
    front_send_value(text, length, value.value());
    return h_undefined;
  }
  if (kind_of(argument) == value_kind::name) {
    // The handle without its kind bits is the atom, whose text becomes the name;
    // sendToFront(total) and sendToFront("total") both send the name total.
    name_atom atom = argument & handle_mask;
    value_hold value(eval_value(argument));
    front_send_value(atom_text(atom), atom_text_length(atom), value.value());
    return h_undefined;
  }
  // An operand that is neither a string literal nor a plain name, such as a sum, gives no name to
  // send.
  raise_eval_error(1320, "オブジェクト名不正");
}

value_handle op_alertToFront(op_node* node) {
  uint32_t n = node_operand_count(node);
  // A call without operands counts as undefined and sends the empty alert.
  value_hold value(n >= 1 ? eval_value(node_operands(node)[0]) : h_undefined);
  switch (kind_of(value.value())) {
    case value_kind::string: {
      uint32_t length;
      const char* text = string_text(value.value(), &length);
      front_alert(text, length);
      break;
    }
    case value_kind::error:
      alert_error(value.value());
      break;
    default:
      // Undefined is neither string nor error, so it arrives here too and is the one value let
      // through.
      if (value.value() != h_undefined) raise_eval_error(1340, "フロントエンドへ送信するアラートの型不正");
      front_alert(nullptr, 0);
  }
  return h_undefined;
}
}  // namespace ops

}  // namespace zolk
