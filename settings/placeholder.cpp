// The settings window.
