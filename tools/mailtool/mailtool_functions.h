#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

// The functions ondrel-mailtool exposes. Each takes the call's JSON object
// (its named arguments) and returns the result as JSON; a bad or missing
// argument throws MailtoolArgumentError, which becomes an {"error": ...} line.
using MailtoolJson = nlohmann::ordered_json;
using MailtoolFunction = std::function<MailtoolJson(const MailtoolJson &arguments)>;
using MailtoolRegistry = std::map<std::string, MailtoolFunction>;

struct MailtoolArgumentError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Reads a string argument; throws MailtoolArgumentError when it is missing or not a string.
std::string mailtoolString(const MailtoolJson &arguments, const char *name);

// Each module adds its functions here (one file per module).
void registerHtmlFunctions(MailtoolRegistry &registry);
void registerIntelligenceFunctions(MailtoolRegistry &registry);
void registerAccountFunctions(MailtoolRegistry &registry);

// Functions of one string in, one string out: `ondrel-mailtool FN < input`.
// Filled by the modules alongside their JSON forms.
using MailtoolTextFunction = std::function<std::string(const std::string &input)>;
using MailtoolTextRegistry = std::map<std::string, MailtoolTextFunction>;
void registerHtmlTextFunctions(MailtoolTextRegistry &registry);
