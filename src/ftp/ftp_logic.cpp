// Rules of this folder live here.
