/*
 * Compares two call tables field by field through the KORRIDAN_DOS_CALLS list, so an entry added
 * there is compared too.
 */
#include "platform/dos.h"

namespace dos {

std::vector<std::string> SameEntries(const Calls& a, const Calls& b) {
  std::vector<std::string> same;
#define KORRIDAN_SAME_ENTRY(field, Name, result, parameters) \
  if (a.field == b.field) same.push_back(#field);
  KORRIDAN_DOS_CALLS(KORRIDAN_SAME_ENTRY)
#undef KORRIDAN_SAME_ENTRY
  return same;
}

}  // namespace dos
