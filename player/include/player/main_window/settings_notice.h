// That the settings will not be kept: told once a run, on standard error and in the player's
// message box, when a start finds no place that takes them or a write finds none any more.
#pragma once

class CMorvaneWnd;

// `noPlace`: some file has no place that takes writes; else the user's copies, read first, cannot
// be written. `fromNowOn`: the running player lost the place it wrote to.
void TellSettingsAreNotKept(bool noPlace, bool fromNowOn);
// The main window that shows the message once it runs its loop (so the start file plays
// meanwhile), or none from its end on.
void ShowSettingsNoticeOn(CMorvaneWnd* wnd);
// Shows the message now where it was told and not shown yet: at the close, the window hidden.
void ShowSettingsNoticeLeft();
