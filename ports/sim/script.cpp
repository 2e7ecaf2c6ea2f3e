#include "ports/sim/script.h"

#include "platform/numbers.h"
#include "ports/sim/text.h"

#include <cctype>
#include <map>
#include <sstream>

namespace sim {

std::optional<std::uint32_t> scriptKey(const std::string& name) {
    static const std::map<std::string, std::uint32_t> named{
        {"soft1", key::SoftLeft}, {"soft2", key::SoftRight}, {"talk", key::Talk}, {"end", key::End},
        {"back", key::Back},      {"action", key::Action},   {"up", key::Up},     {"down", key::Down},
        {"left", key::Left},      {"right", key::Right},     {"home", key::Home}, {"star", key::Star},
        {"pound", key::Pound},    {"shift", key::Shift},
    };
    if (auto it = named.find(name); it != named.end()) {
        return it->second;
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
    std::function<void()> flush; // prints the trace so far
};
using ActionError = std::optional<std::string>;

ActionError keyAction(Run& run, std::string_view word, const std::string& rest) {
    auto code = scriptKey(rest);
    if (!code) {
        return "unknown key \"" + rest + "\"";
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
    auto milliseconds = scriptNumber(rest);
    if (!milliseconds) {
        return "wait needs milliseconds, a whole number up to 4294967295";
    }
    run.device.wait(*milliseconds);
    return std::nullopt;
}

ActionError answerAction(Run& run, std::string_view, const std::string& rest) {
    if (rest == "yes") {
        run.device.queueAnswer(msgbox::AnswerYes);
    } else if (rest == "no") {
        run.device.queueAnswer(msgbox::AnswerNo);
    } else if (rest == "ok") {
        run.device.queueAnswer(msgbox::AnswerOk);
    } else {
        return "answer yes, no or ok";
    }
    return std::nullopt;
}

ActionError openAction(Run& run, std::string_view, const std::string& rest) {
    run.device.open(fromUtf8(rest));
    return std::nullopt;
}

ActionError screenAction(Run& run, std::string_view, const std::string&) {
    run.flush();
    run.out(run.device.screen());
    return std::nullopt;
}

struct Action {
    std::string_view word;
    ActionError (*act)(Run& run, std::string_view word, const std::string& rest);
};

constexpr Action actions[] = {
    {"key", keyAction},   {"down", keyAction},      {"up", keyAction},    {"type", typeAction},
    {"wait", waitAction}, {"answer", answerAction}, {"open", openAction}, {"screen", screenAction},
};

} // namespace

ScriptResult runScript(Device& device, std::istream& script,
                       const std::function<void(const std::string&)>& out) {
    std::size_t shown = 0;
    Run run{device, out, [&] {
                const auto& trace = device.trace();
                for (; shown < trace.size(); ++shown) {
                    out(trace[shown] + "\n");
                }
            }};
    int number = 0;
    auto fail = [&](const std::string& message) {
        run.flush();
        return ScriptResult{false, "line " + std::to_string(number) + ": " + message};
    };
    run.flush();
    if (auto box = unansweredBox(device)) {
        return fail(*box);
    }
    ScriptResult ended;
    std::string text;
    while (std::getline(script, text)) {
        ++number;
        if (auto hash = text.find('#'); hash != std::string::npos) {
            // '#' starts a comment, except as the key "#"... which the script names "pound".
            text.resize(hash);
        }
        text = trim(text);
        if (text.empty()) {
            continue;
        }
        auto blank = text.find(' ');
        std::string word = text.substr(0, blank);
        std::string rest = blank == std::string::npos ? "" : trim(text.substr(blank + 1));
        const Action* action = nullptr;
        for (const Action& a : actions) {
            if (a.word == word) {
                action = &a;
            }
        }
        if (action == nullptr) {
            return fail("unknown action \"" + word + "\"");
        }
        if (auto error = action->act(run, word, rest)) {
            return fail(*error);
        }
        ended.endsWithWait = action->act == waitAction;
        run.flush();
        if (auto box = unansweredBox(device)) {
            return fail(*box);
        }
    }
    run.flush();
    return ended;
}

ScriptResult runSession(Device& device, std::istream& script,
                        const std::function<void(const std::string&)>& out, int program) {
    ScriptResult result = runScript(device, script, out);
    if (!result.ok) {
        return result;
    }
    std::size_t shown = device.trace().size();
    // Time runs on in steps, so that the trace comes out as it grows; a message box left open ends it.
    auto runFor = [&](int steps) -> bool {
        for (int step = 0;; ++step) {
            const auto& trace = device.trace();
            for (; shown < trace.size(); ++shown) {
                out(trace[shown] + "\n");
            }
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
    result.exitCode = device.exitCode(program).value_or(0);
    return result;
}

} // namespace sim
