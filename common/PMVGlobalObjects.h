// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's global objects. They are created before main() runs, in the order in which
// the library's units build on each other (window utilities, these globals, the text
// routines, the provider base, the exception family), and freed after main() returns in the
// opposite order: first the provider, then the TWinUtility instance and the presenter.
//
// They are plain pointers on purpose: a pointer is set to null before any constructor runs
// and is reset to null when its object is freed, so code running in other static objects'
// constructors or destructors sees null rather than a dead object.
//
// Written only during start-up and exit (and gMPObject by the GUI thread); read by any thread
// in between.

class TCMessagePresenter;
class TCMessageProvider;
class TWinUtility;

// The window-utility component, owned by no QObject; freed at exit.
extern TWinUtility* gWinUtility;

// Two switches kept beside gWinUtility for the library's users; false from start-up on, and
// nothing in these programs reads them.
extern bool gWinUtilityFlagA;
extern bool gWinUtilityFlagB;

// The presenter CExceptionMsg hands exceptions to. Empty unless an application installs one;
// installing hands the object over: it is deleted at exit. GUI thread.
extern TCMessagePresenter* gMPObject;

// The provider of the exception family's standard texts: a TCMessageProvider_PMVException
// made at start-up unless a provider was installed earlier; freed at exit.
extern TCMessageProvider* gPMVExceptionMsgProvider;
