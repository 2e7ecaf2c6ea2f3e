#include "recording/launch.h"

#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"

void launchProgram(const wchar_t* path) {
    // An empty path names nothing; the shell would only complain about it.
    if (path == nullptr || path[0] == 0) {
        return;
    }
    platform::ExecuteRecord record{};
    record.size = shell::ExecuteRecordSize;
    record.owner = appState.mainWindow;
    record.verb = shell::OpenVerb;
    record.file = path;
    record.show = show::Normal;
    // The caller goes on whether or not the program starts.
    platform::shellExecute(&record);
}
