// zolk_image_builder [-z] SOURCE OUT: writes the image of a source module,
// compressed with -z. Test-only.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/errors.h"
#include "tests/image_builder/image_builder.h"

using namespace zolk;

// Reads a source module whole, has build turn it into an image, flattens that with stream_of and
// writes what file_of makes of the stream, packed by compress when -z is given. The exit status is
// 2 for a wrong command line and 1 for a parse error, another exception or a failed write.
int main(int argc, char** argv) {
  bool compressed = argc == 4 && std::strcmp(argv[1], "-z") == 0;
  // A bool counts as 0 or 1, so -z raises the expected argc to 4 and shifts both paths by one.
  if (argc != 3 + compressed) {
    std::fprintf(stderr, "usage: zolk_image_builder [-z] SOURCE OUT\n");
    return 2;
  }
  std::ifstream in(argv[1 + compressed], std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    std::vector<uint8_t> stream = image_builder::stream_of(image_builder::build(source));
    std::vector<uint8_t> file =
        compressed ? image_builder::file_of(stream, image_builder::compress(stream, image_builder::coding_for(stream)))
                   : image_builder::file_of(stream);
    std::ofstream out(argv[2 + compressed], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
  } catch (const script_jump&) {
    std::fprintf(stderr, "zolk_image_builder: %s does not parse\n", argv[1 + compressed]);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zolk_image_builder: %s\n", e.what());
    return 1;
  }
}
