var n = 1;
