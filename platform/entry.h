// What the system gives its port: the start-up routine that a port's process entry calls once.
#pragma once

#include "platform/types.h"

// Gives the exit code of the process.
int runApplication(platform::Module instance, platform::Module previousInstance, const wchar_t* commandLine,
                   int showCommand);
