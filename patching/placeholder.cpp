// Host patching and hooking.
