// The diagnostics log on macOS: NSLog puts its own time stamp and process name in front.
#import <Foundation/Foundation.h>

#include "platform/log_sink.h"

void PlatformLogLine(const char *text) { NSLog(@"%s\n", text ? text : ""); }
