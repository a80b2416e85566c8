

var b = 1; /* never closed
