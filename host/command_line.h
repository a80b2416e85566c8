// Command-line mode ("-e"): the option scan and run_main_script.
#pragma once

namespace zolk {

// Scans the arguments: "-e" takes the TOP text and switches command-line mode
// on; any other option, or "-e" without a text, prints the usage line and
// ends the process, as does a TOP text of 256 bytes or more (with its
// message). In command-line mode the other arguments become the first
// module_list entries; in CGI mode they are kept as request arguments.
void command_line_scan(int argc, char** argv);

// Loads the listed modules from MODULE_DIR, binds the globals, initialises
// the modules, then parses and runs the TOP statement, reporting what it
// throws as a console line; writes the journal. Errors before the TOP call
// reach the caller's frame 0.
void run_main_script(const char* top_text);

}  // namespace zolk
