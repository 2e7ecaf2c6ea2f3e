#include "ports/sim/script.h"

#include "platform/numbers.h"
#include "ports/sim/phone/storage_impl.h"
#include "ports/sim/text.h"

#include <cctype>
#include <sstream>
#include <utility>
#include <vector>

namespace sim {

namespace {

struct NamedKey {
    std::string_view name;
    std::uint32_t code;
};

constexpr NamedKey namedKeys[] = {
    {"soft1", key::SoftLeft}, {"soft2", key::SoftRight}, {"talk", key::Talk}, {"end", key::End},
    {"back", key::Back},      {"action", key::Action},   {"up", key::Up},     {"down", key::Down},
    {"left", key::Left},      {"right", key::Right},     {"home", key::Home}, {"star", key::Star},
    {"pound", key::Pound},    {"shift", key::Shift},
};

std::string namedKeyList() {
    std::string names;
    for (const NamedKey& k : namedKeys) {
        names += names.empty() ? "" : " ";
        names += k.name;
    }
    return names;
}

constexpr std::string_view otherKeys = "a digit or letter, or a key code of two or three digits up to 255";

// The key names for the usage: the named keys on one line, the others on the next.
std::string keysHelp() {
    return "keys: " + namedKeyList() + ",\n      " + std::string(otherKeys) + "\n";
}

} // namespace

std::string scriptKeyNames() {
    return namedKeyList() + ", " + std::string(otherKeys);
}

std::optional<std::uint32_t> scriptKey(const std::string& name) {
    for (const NamedKey& k : namedKeys) {
        if (k.name == name) {
            return k.code;
        }
    }
    if (name.size() == 1) {
        auto c = static_cast<unsigned char>(name[0]);
        if (std::isdigit(c)) {
            return static_cast<std::uint32_t>(c);
        }
        if (std::isalpha(c)) {
            return static_cast<std::uint32_t>(std::toupper(c));
        }
        return std::nullopt;
    }
    // A key code of two or three digits: a single digit names the digit key.
    if (auto code = name.size() <= 3 ? scriptNumber(name) : std::nullopt; code && *code > 0 && *code < 256) {
        return *code;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> scriptNumber(std::string_view text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> deviceFolderProblem(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::file_status status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    if (error) {
        return "cannot look at " + folder.string() + ": " + error.message();
    }
    if (!fs::is_directory(status)) {
        return folder.string() + " is a file, not a folder";
    }
    // A phone keeps its registry at its root from its first run on.
    if (fs::exists(folder / stor::stateFileName, error)) {
        return std::nullopt;
    }
    fs::directory_iterator entries(folder, error);
    if (error) {
        return "cannot read the folder " + folder.string() + ": " + error.message();
    }
    if (entries == fs::directory_iterator()) {
        return std::nullopt;
    }
    return folder.string() +
           " holds files but no phone: give a new or empty folder, or one that keystrand-sim "
           "made";
}

namespace {

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool anyRunning(const Device& device) {
    for (int id : device.programs()) {
        if (device.isRunning(id)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> unansweredBox(const Device& device) {
    auto box = device.pendingMessageBox();
    if (!box) {
        return std::nullopt;
    }
    return "a message box opened with no answer ready: \"" + toUtf8(box->text) + "\"";
}

} // namespace

namespace {

// What an action of the script works with; an action gives the error of its line, if any.
struct Run {
    Device& device;
    const std::function<void(const std::string&)>& out;
    std::function<void()> flush;  // prints the trace so far
    int line = 0;                 // the number of the line that runs
    std::vector<int> answerLines; // the lines that gave an answer, in order
};
using ActionError = std::optional<std::string>;

ActionError keyAction(Run& run, std::string_view word, const std::string& rest) {
    if (rest.find_first_of(" \t") != std::string::npos) {
        return std::string(word) + " takes one key, not \"" + rest + "\"";
    }
    auto code = scriptKey(rest);
    if (!code) {
        return "unknown key \"" + rest + "\"; the keys: " + scriptKeyNames();
    }
    if (word == "key") {
        run.device.pressKey(*code);
    } else if (word == "down") {
        run.device.keyDown(*code);
    } else {
        run.device.keyUp(*code);
    }
    return std::nullopt;
}

ActionError typeAction(Run& run, std::string_view, const std::string& rest) {
    run.device.typeText(fromUtf8(rest));
    return std::nullopt;
}

ActionError waitAction(Run& run, std::string_view, const std::string& rest) {
    if (rest.find_first_of(" \t") != std::string::npos) {
        return "wait takes one number, not \"" + rest + "\"";
    }
    auto milliseconds = scriptNumber(rest);
    if (!milliseconds) {
        return "wait needs milliseconds, a whole number up to 4294967295";
    }
    run.device.wait(*milliseconds);
    return std::nullopt;
}

ActionError answerAction(Run& run, std::string_view, const std::string& rest) {
    int answer = 0;
    if (rest == "yes") {
        answer = msgbox::AnswerYes;
    } else if (rest == "no") {
        answer = msgbox::AnswerNo;
    } else if (rest == "ok") {
        answer = msgbox::AnswerOk;
    } else {
        return "answer yes, no or ok, not \"" + rest + "\"";
    }
    run.answerLines.push_back(run.line);
    run.device.queueAnswer(answer);
    return std::nullopt;
}

ActionError openAction(Run& run, std::string_view, const std::string& rest) {
    if (rest.empty()) {
        return "open needs a path: a program, a shortcut or a macro file";
    }
    run.device.open(fromUtf8(rest));
    return std::nullopt;
}

ActionError screenAction(Run& run, std::string_view, const std::string& rest) {
    if (!rest.empty()) {
        return "screen takes nothing after it, not \"" + rest + "\"";
    }
    run.flush();
    run.out(run.device.screen());
    return std::nullopt;
}

struct Action {
    std::string_view word;
    ActionError (*act)(Run& run, std::string_view word, const std::string& rest);
    std::string_view form;    // the line as the usage shows it
    std::string_view meaning; // and what it does
};

constexpr Action actions[] = {
    {"key", keyAction, "key K", "press and release the key K"},
    {"down", keyAction, "down K", "press K and hold it"},
    {"up", keyAction, "up K", "release K"},
    {"type", typeAction, "type TEXT", "press and release each character of the rest of the line, # too"},
    {"wait", waitAction, "wait MS", "let MS milliseconds of virtual time pass"},
    {"answer", answerAction, "answer yes|no|ok",
     "answer the message box that is open; before one opens, the reply to the next"},
    {"open", openAction, "open PATH", "the shell opens PATH (a program, a shortcut, a macro file)"},
    {"screen", screenAction, "screen", "print the window in front as text"},
};

std::string actionWords() {
    std::string words;
    for (const Action& a : actions) {
        words += words.empty() ? "" : " ";
        words += a.word;
    }
    return words;
}

ScriptResult failure(std::string error) {
    ScriptResult result;
    result.ok = false;
    result.error = std::move(error);
    return result;
}

ScriptResult brokenRule(const InvariantBroken& broken) {
    ScriptResult result = failure(broken.what());
    result.brokenRule = true;
    return result;
}

std::size_t answeredBoxes(const Device& device) {
    std::size_t answered = 0;
    for (const MessageBoxRecord& box : device.messageBoxes()) {
        answered += box.answer != 0 ? 1 : 0;
    }
    return answered;
}

// Boxes take the answers in the order they were given: those no box took are the last ones.
std::vector<int> unusedAnswers(const Device& device, const ScriptResult& result) {
    std::size_t taken = answeredBoxes(device) - result.boxesAnsweredBefore;
    if (taken >= result.answerLines.size()) {
        return {};
    }
    return {result.answerLines.begin() + static_cast<std::ptrdiff_t>(taken), result.answerLines.end()};
}

} // namespace

std::string scriptActionsHelp() {
    std::string text = "actions, one a line (# starts a comment, except on a type line):\n";
    for (const Action& a : actions) {
        text += "  ";
        text += a.form;
        text += std::string(a.form.size() < 18 ? 18 - a.form.size() : 1, ' ');
        text += a.meaning;
        text += '\n';
    }
    return text + keysHelp();
}

ScriptResult runScript(Device& device, std::istream& script,
                       const std::function<void(const std::string&)>& out) {
    std::size_t shown = 0;
    Run run{.device = device,
            .out = out,
            .flush =
                [&] {
                    const auto& trace = device.trace();
                    for (; shown < trace.size(); ++shown) {
                        out(trace[shown] + "\n");
                    }
                },
            .line = 0,
            .answerLines = {}};
    int& number = run.line;
    auto fail = [&](const std::string& message) {
        run.flush();
        return failure("line " + std::to_string(number) + ": " + message);
    };
    run.flush();
    ScriptResult ended;
    ended.boxesAnsweredBefore = answeredBoxes(device);
    std::string text;
    while (std::getline(script, text)) {
        ++number;
        text = trim(text);
        std::string word = text.substr(0, text.find_first_of(" \t"));
        if (word != "type") {
            // '#' starts a comment, except on a type line, where it is typed (the key alone is "pound").
            if (auto hash = text.find('#'); hash != std::string::npos) {
                text = trim(text.substr(0, hash));
                word = text.substr(0, text.find_first_of(" \t"));
            }
        }
        if (text.empty()) {
            continue;
        }
        std::string rest = trim(text.substr(word.size()));
        // A box that is open, at the start or after the line before, takes only an answer: as a person
        // sees the box and presses its key.
        if (auto box = unansweredBox(device); box && word != "answer") {
            return fail(*box);
        }
        const Action* action = nullptr;
        for (const Action& a : actions) {
            if (a.word == word) {
                action = &a;
            }
        }
        if (action == nullptr) {
            return fail("unknown action \"" + word + "\"; the actions: " + actionWords());
        }
        ActionError error;
        try {
            error = action->act(run, word, rest);
        } catch (const InvariantBroken& broken) {
            run.flush();
            return brokenRule(broken);
        }
        if (error) {
            return fail(*error);
        }
        ended.endsWithWait = action->act == waitAction;
        run.flush();
    }
    if (auto box = unansweredBox(device)) {
        run.flush();
        return failure("at the end of the script: " + *box);
    }
    run.flush();
    ended.answerLines = std::move(run.answerLines);
    ended.unusedAnswerLines = unusedAnswers(device, ended);
    return ended;
}

ScriptResult runSession(Device& device, std::istream& script,
                        const std::function<void(const std::string&)>& out, int program) {
    ScriptResult result = runScript(device, script, out);
    if (!result.ok) {
        return result;
    }
    std::size_t shown = device.trace().size();
    auto flush = [&] {
        const auto& trace = device.trace();
        for (; shown < trace.size(); ++shown) {
            out(trace[shown] + "\n");
        }
    };
    // Time runs on in steps, so that the trace comes out as it grows; a message box left open ends it.
    auto runFor = [&](int steps) -> bool {
        for (int step = 0;; ++step) {
            flush();
            if (auto box = unansweredBox(device)) {
                result.ok = false;
                result.error = *box;
                return false;
            }
            if (step == steps || !anyRunning(device)) {
                return true;
            }
            device.wait(100);
        }
    };
    try {
        if (!result.endsWithWait && !runFor(600)) {
            return result;
        }
        // What still runs is closed the way the phone closes a program, and given time to finish.
        for (int id : device.programs()) {
            device.closeProgram(id);
        }
        if (!runFor(600)) {
            return result;
        }
    } catch (const InvariantBroken& broken) {
        flush();
        return brokenRule(broken);
    }
    result.exitCode = device.exitCode(program).value_or(0);
    result.unusedAnswerLines = unusedAnswers(device, result);
    return result;
}

} // namespace sim
