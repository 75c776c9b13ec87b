// Resources are added here by the build of the pictures and the display face.
