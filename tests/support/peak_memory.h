#pragma once

// Peak resident sizes say something about our memory only in a plain build:
// under AddressSanitizer they measure its shadow memory and its quarantine
// of freed blocks (256 MB by default) as well. Checks of a peak are made
// only where it means what it says.
#ifdef TORIMO_SANITIZED
inline constexpr bool kPeakMemoryMeaningful = false;
#else
inline constexpr bool kPeakMemoryMeaningful = true;
#endif
