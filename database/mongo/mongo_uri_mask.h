// Connect texts as they may be shown: the userinfo password and the value
// of every option whose name ends in "password" written as "****", also
// where libmongoc's message repeats them.
#pragma once

#include <string>

namespace zolk {

struct mongo_masked_uri {
  std::string text;                  // the connect text, masked
  std::string secrets[8];            // the texts masked in it
  int count = 0;
};

mongo_masked_uri mongo_mask_uri(const char* connect_text);

// The message with every masked text replaced by "****".
std::string mongo_mask_message(const mongo_masked_uri& uri, const char* message);

}  // namespace zolk
