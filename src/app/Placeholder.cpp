namespace gm { int appPlaceholder = 0; }
