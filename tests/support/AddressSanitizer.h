// tests/support/AddressSanitizer.h: ONDREL_ADDRESS_SANITIZER is 1 in a build with the address
// sanitizer, which reserves terabytes of address space: tests that limit it skip there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ONDREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ONDREL_ADDRESS_SANITIZER 1
#endif
#endif
