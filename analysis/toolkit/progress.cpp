/*
 * Keeps one record pointer per thread; each scope restores its predecessor, so nested scopes must
 * end innermost first.
 */
#include "analysis/toolkit/progress.h"

namespace {
thread_local SptProgress* current = nullptr;
}

SptProgress* SptCurrentProgress() { return current; }

SptProgressScope::SptProgressScope(SptProgress* progress) : previous_(current) { current = progress; }

SptProgressScope::~SptProgressScope() { current = previous_; }
