// Remote debugger of the debugging build: connection and protocol come later.
namespace zolk {
bool debugger_attached() { return false; }
}  // namespace zolk
