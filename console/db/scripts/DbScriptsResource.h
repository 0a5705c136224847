#pragma once

// The schema scripts are built into the static library zub_dbscripts as Qt
// resources under ":/scripts/<name>" (for example ":/scripts/CREATEDB0").
// A static library's resources are only registered when something calls this
// once before the first look-up (the linker would otherwise drop them).
void initDbScripts();
