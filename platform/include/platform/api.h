// Symbol visibility of the platform library: everything is hidden unless marked.
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))
