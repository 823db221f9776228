// The platform's diagnostic log: one formatted line per call.
#pragma once

void PlatformLogLine(const char *text);
