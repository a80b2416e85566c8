// Stand-in for the RegExp compiler until it is built: a RegExp literal is
// refused with a clear error.
#include "builtins/regexp_compiler.h"

#include "engine/errors.h"
#include "engine/text.h"

namespace zolk {

char* regexp_literal(char* text, value_handle* out) {
  raise_eval_error(4600, "正規表現はまだ使用できません '/%s'", text_snippet(text, 100));
}

}  // namespace zolk
