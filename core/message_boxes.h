// The program's message boxes as others may ask about them: how many are up now.
#pragma once

// Message boxes up now (nested ones counted each; user-interface thread only): a running procedure holds its next
// box while one is up.
int MessageBoxesUp();
