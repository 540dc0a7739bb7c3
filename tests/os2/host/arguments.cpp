#include "arguments.h"

namespace os2_host {
namespace {

// One argument: quoted when it holds a blank or a tab, a quote written as
// \" wherever it stands.  The quotes close before a run of backslashes at
// the argument's end, which would otherwise take the closing quote for a
// literal one; outside quotes a backslash before a blank is itself.
void append_argument(std::string& text, const std::string& arg) {
    if (arg.empty()) {
        text += "\"\"";
        return;
    }
    const bool quote = arg.find_first_of(" \t") != std::string::npos;
    size_t body = arg.size();
    if (quote)
        while (body > 0 && arg[body - 1] == '\\') --body;
    if (quote) text += '"';
    for (size_t i = 0; i < body; ++i) {
        if (arg[i] == '"') text += '\\';
        text += arg[i];
    }
    if (quote) text += '"';
    text.append(arg, body, std::string::npos);
}

}  // namespace

std::string argument_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) text += ' ';
        append_argument(text, arguments[i]);
    }
    return text;
}

}  // namespace os2_host
