// The global conversion functions, Error and Exception, Array, and `new` of
// the built-in class names.
#include "builtins/globals.h"

#include <cstring>

#include "builtins/array_storage.h"
#include "builtins/builtin_texts.h"
#include "builtins/statics.h"
#include "engine/api.h"

namespace zolk {

namespace {

// Implements the conversion functions, Error, Array and `new` of built-in classes on shared
// helpers. Calls arrive either as an op_node through the handlers in ops or as a counted argument
// block through new_builtin, and both paths meet in the same helper functions. Operands come in
// unevaluated; a helper evaluates them and puts each value under a value_hold at once, so it is
// released on a normal return and when a later step raises. Results are therefore new values, or
// are taken back from their hold by keep_result.
constexpr uint32_t string_work_size = 8192;

[[noreturn]] void raise_bad_number_argument() { raise_eval_error(2335, "Numberの引数不正"); }

// A String wholly read as a number: one leading sign, then the number
// reader; empty (or a sign alone) is Integer 0.
value_handle number_from_text(value_handle s) {
  uint32_t length;
  const char* text = string_text(s, &length);
  const char* end = text + length;
  int32_t sign = 1;
  if (text < end && (*text == '-' || *text == '+')) {
    if (*text == '-') sign = -1;
    text++;
  }
  // An empty rest is settled here, so the number reader is not called without a character to read.
  if (text == end) return integer_create(0);
  value_handle number;
  const char* stop = parse_number_literal(text, &number, sign);
  // The reader must stop exactly at the end: "12abc" stops at the 'a' and raises 2335. The number
  // already made is discarded first, since the raise does not return.
  if (stop != end) {
    value_discard(number);
    raise_bad_number_argument();
  }
  return number;
}

// Number(x) of one expression. Even a value that is already a number is copied into a new one,
// because the hold releases the argument on return. Kinds other than Integer, Float and String
// raise 2335.
value_handle number_of(value_handle expression) {
  value_handle v = eval_value(expression);
  value_hold argument(v);
  switch (kind_of(v)) {
    case value_kind::integer:
      return integer_create(integer_value(v));
    case value_kind::float_:
      return float_create(float_value(v));
    case value_kind::string:
      return number_from_text(v);
    default:
      raise_bad_number_argument();
  }
}

// String(x) of one expression. The text is declared after the hold and so is destroyed before it;
// the argument outlives the text made from it, and the new String is created while both exist.
value_handle string_of(value_handle expression) {
  value_handle v = eval_value(expression);
  value_hold argument(v);
  value_text text(v);
  return string_create(text.text(), text.length());
}

// Integer(x) or Float(x) of an evaluated expression.
value_handle converted(value_handle expression, value_handle (*conversion)(value_handle)) {
  value_handle v = eval_value(expression);
  value_hold argument(v);
  // The conversion has to return a value other than v, as the hold releases v on return and is not
  // told to give it back.
  return conversion(v);
}

[[noreturn]] void raise_bad_exception() { raise_eval_error(2360, "例外ステートメント不正"); }

// Error and Exception: a message String and an optional Integer or String
// code, whose texts are copied into the error value.
value_handle exception_of(const uint32_t* operands, uint32_t n) {
  if (n == 0) raise_bad_exception();
  value_handle message = eval_value(operands[0]);
  value_hold message_hold(message);
  // The message is checked before the code operand is evaluated, so a bad message raises without
  // the side effects of the second operand.
  if (kind_of(message) != value_kind::string) raise_bad_exception();
  value_handle code = n >= 2 ? eval_value(operands[1]) : h_undefined;
  value_hold code_hold(code);
  uint8_t form = error_code_none;
  const char* code_text = nullptr;
  uint32_t code_length = 0;
  char digits[12];
  // The count decides, not the value: a second operand that evaluates to undefined is no missing
  // code and raises 2360.
  if (n >= 2) {
    if (kind_of(code) == value_kind::integer) {
      form = error_code_number;
      code_length = integer_text(integer_value(code), digits);
      // The code text points into this buffer or into the held String, so both must live until
      // error_create has run.
      code_text = digits;
    } else if (kind_of(code) == value_kind::string) {
      form = error_code_text;
      code_text = string_text(code, &code_length);
    } else {
      raise_bad_exception();
    }
  }
  uint32_t message_length;
  const char* message_text = string_text(message, &message_length);
  return error_create(form, code_text, code_length, message_text, message_length);
}

// A new Array of deep copies of the evaluated operands, capacity
// container_room(n).
value_handle array_of(const uint32_t* operands, uint32_t n) {
  array_cell* a;
  value_handle h = array_new(0, static_cast<uint32_t>(container_room(n)), &a);
  value_hold array_hold(h);  // a half-filled Array is freed when an operand fails
  for (uint32_t i = 0; i < n; i++) {
    value_handle v = eval_value(operands[i]);
    value_hold argument(v);
    // The Array owns one reference to each clone, so later changes to an operand's value do not
    // reach the element.
    block_as<uint32_t>(a->elements)[i] = value_retain(value_clone(v));
    // The count grows only after its slot is filled, so an Array freed halfway covers just the
    // elements written so far.
    a->count = i + 1;
  }
  // The Array is complete and passes to the caller; without this the hold would release it on
  // return.
  array_hold.give_back();
  return h;
}

// Runs another family's handler (Date, RegExp) on a node of the argument
// expressions, released afterwards.
value_handle run_on_node(uint8_t opcode, const uint32_t* operands, uint32_t n, const op_node* at) {
  value_handle node = node_create(opcode, static_cast<int32_t>(n), operands, at->position);
  value_hold hold(node);
  // Position and step are taken from the calling node, so the handler runs with those of the `new`
  // expression and not with fresh ones.
  cell_as<op_node>(node)->step = at->step;
  return opcode_table[opcode](cell_as<op_node>(node));
}

// The handler's result; an evaluated argument that is not the result is
// released (a temporary freed) by its hold.
value_handle keep_result(value_handle result, value_hold& argument, value_handle v) {
  // A handler may return its argument itself. Its hold must then let go, or the caller would get a
  // value that was just released.
  if (result == v) argument.give_back();
  return result;
}

}  // namespace

// The block holds the argument count in its first word and the expressions behind it. Surplus
// arguments are ignored without being evaluated, except for Date, whose full count is passed on,
// and Array, which uses them all. Names without a case of their own give an Array, so callers must
// pass only names of built-in classes.
value_handle new_builtin(name_atom class_name, const uint32_t* arg_block, const op_node* at) {
  uint32_t n = arg_block[0];
  const uint32_t* args = arg_block + 1;
  switch (class_name) {
    case atom_Number:
      return n == 0 ? integer_create(0) : number_of(args[0]);
    case atom_Integer:
      return n == 0 ? integer_create(0) : converted(args[0], builtin_Integer);
    case atom_Float:
      return n == 0 ? float_create(0.0) : converted(args[0], builtin_Float);
    case atom_Date:
      return run_on_node(op_Date, args, n, at);
    case atom_Error:
    case atom_Exception:
      return exception_of(args, n < 2 ? n : 2);
    case atom_RegExp:
      return run_on_node(op_RegExp, args, n < 2 ? n : 2, at);
    case atom_String:
      return n == 0 ? string_create("", 0) : string_of(args[0]);
    default:
      return array_of(args, n);
  }
}

namespace ops {

value_handle builtin_Number(op_node* node) {
  return node_operand_count(node) == 0 ? integer_create(0) : number_of(node_operand(node, 0));
}

value_handle builtin_String(op_node* node) {
  return node_operand_count(node) == 0 ? string_create("", 0) : string_of(node_operand(node, 0));
}

value_handle op_parseFloat(op_node* node) {
  value_handle v = eval_value(node_operand(node, 0));
  value_hold argument(v);
  // The value serves as both receiver and first argument, so the function form shares the code of
  // the Number method.
  return keep_result(number_parseFloat(v, kind_of(v), &v, 1), argument, v);
}

value_handle op_parseInt(op_node* node) {
  uint32_t n = node_operand_count(node);
  value_handle values[2] = {h_undefined, h_undefined};
  if (n > 0) values[0] = eval_value(node_operand(node, 0));
  // The first value is held before the second operand is evaluated, so it is released if that
  // evaluation raises.
  value_hold first(values[0]);
  if (n > 1) values[1] = eval_value(node_operand(node, 1));
  value_hold second(values[1]);
  value_handle result =
      number_parseInt(values[0], kind_of(values[0]), values, static_cast<int32_t>(n));
  // The result may be either argument, so both holds are checked; the value returned here is the
  // same result and can be ignored.
  keep_result(result, second, values[1]);
  return keep_result(result, first, values[0]);
}

value_handle builtin_Exception(op_node* node) {
  uint32_t n = node_operand_count(node);
  // Operands after the second are not evaluated.
  return exception_of(node_operands(node), n < 2 ? n : 2);
}

value_handle op_Integer(op_node* node) {
  uint32_t n = node_operand_count(node);
  if (n == 0) return integer_create(0);
  // Unlike `new Integer`, which ignores surplus arguments, the call form raises for them, and does
  // so before evaluating any.
  if (n > 1) raise_eval_error(2375, "引数の個数不正");
  return converted(node_operand(node, 0), builtin_Integer);
}

value_handle op_Float(op_node* node) {
  uint32_t n = node_operand_count(node);
  if (n == 0) return float_create(0.0);
  if (n > 1) raise_eval_error(2380, "引数の個数不正");
  return converted(node_operand(node, 0), builtin_Float);
}

value_handle op_Array(op_node* node) {
  // A single number is an element and not a length: Array(5) holds one element, 5.
  return array_of(node_operands(node), node_operand_count(node));
}

}  // namespace ops

}  // namespace zolk
