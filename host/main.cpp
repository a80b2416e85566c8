// Entry point of the CGI program and of its command-line mode.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("usage:%s -e function_name js_file_path1 js_file_path2 ... \n", argv[0]);
  return 0;
}
