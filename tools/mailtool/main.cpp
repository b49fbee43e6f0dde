// ondrel-mailtool: the client's content-processing functions on the command
// line, for debugging real messages, benchmarks and comparisons.
//
//   ondrel-mailtool FN < input      one-string functions (prepareMailHtml, ...)
//   ondrel-mailtool --jsonl         one JSON call per line in, one result per line out
//   ondrel-mailtool --list          the function names

#include "mailtool_functions.h"

#include <QCoreApplication>

#include <iostream>
#include <iterator>
#include <string>

// Lookup is strict: a missing key, a null or a number throws instead of being converted. When the
// call comes through runJsonLines, the throw turns into an "error" answer for that line.
std::string mailtoolString(const MailtoolJson &arguments, const char *name)
{
    const auto it = arguments.find(name);
    if (it == arguments.end() || !it->is_string())
        throw MailtoolArgumentError(std::string("argument \"") + name + "\" must be a string");
    return it->get<std::string>();
}

namespace {

// Writes exactly one answer line for each input line, so a caller can pair them by position. A
// blank line counts too: parsing it fails and yields an error answer. Failed calls don't change
// the return value, which stays 0.
int runJsonLines(const MailtoolRegistry &functions)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        // getline strips only the \n, so input with CRLF endings would leave a \r here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        MailtoolJson answer;
        try {
            const MailtoolJson call = MailtoolJson::parse(line);
            if (!call.is_object())
                throw MailtoolArgumentError("a call must be a JSON object");
            const auto fn = call.find("fn");
            if (fn == call.end() || !fn->is_string())
                throw MailtoolArgumentError("a call needs \"fn\"");
            const auto function = functions.find(fn->get<std::string>());
            if (function == functions.end())
                throw MailtoolArgumentError("unknown function: " + fn->get<std::string>());
            // The function receives the whole call object, "fn" included, and picks its own
            // arguments from it.
            answer["result"] = function->second(call);
        } catch (const std::exception &error) {
            answer = MailtoolJson::object();
            answer["error"] = error.what();
        }
        // Indent -1 keeps the JSON on one line. The replace handler matters because dump throws on
        // invalid UTF-8 by default, and out here, past the catch, that would end the whole run.
        std::cout << answer.dump(-1, ' ', false, MailtoolJson::error_handler_t::replace) << '\n';
        std::cout.flush();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv); // locale data and Qt's text codecs
    std::ios::sync_with_stdio(false);

    MailtoolRegistry functions;
    registerHtmlFunctions(functions);
    registerIntelligenceFunctions(functions);
    registerAccountFunctions(functions);
    MailtoolTextRegistry textFunctions;
    registerHtmlTextFunctions(textFunctions);

    const std::string mode = argc > 1 ? argv[1] : "";
    // Help that was asked for exits with 0; a missing or surplus argument exits with 2.
    if (argc != 2 || mode == "--help" || mode == "-h") {
        std::cerr << "usage: ondrel-mailtool FN < input\n       ondrel-mailtool --jsonl\n       ondrel-mailtool --list\n";
        return argc == 2 ? 0 : 2;
    }
    if (mode == "--jsonl")
        return runJsonLines(functions);
    if (mode == "--list") {
        for (const auto &[name, function] : functions)
            std::cout << name << '\n';
        return 0;
    }
    const auto function = textFunctions.find(mode);
    if (function == textFunctions.end()) {
        std::cerr << "ondrel-mailtool: unknown function " << mode << '\n';
        return 2;
    }
    // Takes stdin to its end, line breaks included. The extra parentheses keep this from being
    // parsed as a function declaration.
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::cout << function->second(input);
    return 0;
}
