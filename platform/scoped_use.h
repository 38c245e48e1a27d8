// A replacement installed for a scope: ScopedUse calls one of the
// platform's *_use functions (printer_use, media_use, clock_use,
// clock_setter_use, time_service_use) with the replacement and, when it goes, with what was
// in use before. Tests hold one as a member or a local, so that no fake
// outlives the test that made it:
//   platform::ScopedUse printer_in_use(platform::printer_use, &fake);
#pragma once

#include <type_traits>

namespace platform {

template <class T>
class ScopedUse {
 public:
  using Use = T* (*)(T*);

  ScopedUse(Use use, std::type_identity_t<T*> replacement)
      : use_(use), previous_(use(replacement)) {}
  ~ScopedUse() { use_(previous_); }
  ScopedUse(const ScopedUse&) = delete;
  ScopedUse& operator=(const ScopedUse&) = delete;

 private:
  Use use_;
  T* previous_;
};

}  // namespace platform
