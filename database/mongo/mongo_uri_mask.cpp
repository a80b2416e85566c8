// Masking the secrets of a connect text.
#include "database/mongo/mongo_uri_mask.h"

#include <cstring>

namespace zolk {

namespace {

// Replaces passwords in a connect text by a mask and keeps the replaced texts, so that a later
// message quoting them can be masked too. The userinfo is handled first, then the query options,
// both changing the same string in place.
constexpr char mask[] = "****";
constexpr char password_suffix[] = "password";
constexpr size_t password_suffix_length = sizeof password_suffix - 1;

bool ends_in_password(const std::string& name) {
  if (name.size() < password_suffix_length) return false;
  for (size_t i = 0; i < password_suffix_length; i++) {
    char ch = name[name.size() - password_suffix_length + i];
    // Setting bit 0x20 turns ASCII capitals into small letters, so "Password" matches as well.
    if ((ch | 0x20) != password_suffix[i]) return false;
  }
  return true;
}

void keep_secret(mongo_masked_uri* uri, const std::string& secret) {
  constexpr int secret_limit = static_cast<int>(sizeof uri->secrets / sizeof uri->secrets[0]);
  // An empty secret must not be kept: searching a message for it would match at every position and
  // the replacing would never end.
  if (!secret.empty() && uri->count < secret_limit) uri->secrets[uri->count++] = secret;
}

// Replaces [start, end) of the text by the mask, keeping the secret.
size_t mask_range(mongo_masked_uri* uri, size_t start, size_t end) {
  keep_secret(uri, uri->text.substr(start, end - start));
  uri->text.replace(start, end - start, mask);
  // Returns the position just after the mask, since the text may have changed length.
  return start + sizeof mask - 1;
}

void mask_userinfo(mongo_masked_uri* uri) {
  std::string& t = uri->text;
  size_t scheme = t.find("://");
  if (scheme == std::string::npos) return;
  size_t start = scheme + 3;
  size_t query = t.find('?', start);
  // The last @ before the query ends the userinfo; one inside an option value is passed over.
  size_t at = t.rfind('@', query == std::string::npos ? std::string::npos : query);
  if (at == std::string::npos || at < start) return;
  size_t colon = t.find(':', start);
  // A colon after the @ belongs to the host and port, so there is no password.
  if (colon == std::string::npos || colon > at) return;
  mask_range(uri, colon + 1, at);
}

void mask_options(mongo_masked_uri* uri) {
  std::string& t = uri->text;
  size_t query = t.find('?');
  if (query == std::string::npos) return;
  size_t at = query + 1;
  while (at < t.size()) {
    size_t end = t.find('&', at);
    if (end == std::string::npos) end = t.size();
    size_t equals = t.find('=', at);
    // Continuing from the old end could skip or split the next option.
    if (equals != std::string::npos && equals < end && ends_in_password(t.substr(at, equals - at)))
      end = mask_range(uri, equals + 1, end);
    at = end + 1;
  }
}

}  // namespace

mongo_masked_uri mongo_mask_uri(const char* connect_text) {
  mongo_masked_uri uri;
  uri.text = connect_text;
  mask_userinfo(&uri);
  mask_options(&uri);
  return uri;
}

std::string mongo_mask_message(const mongo_masked_uri& uri, const char* message) {
  std::string text = message;
  for (int i = 0; i < uri.count; i++) {
    const std::string& secret = uri.secrets[i];
    // The search resumes behind the inserted mask, so a secret made of asterisks is not found
    // again in it.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + sizeof mask - 1))
      text.replace(at, secret.size(), mask);
  }
  return text;
}

}  // namespace zolk
