function f(n, s, a) { sendToFront("n", n); sendToFront("s", s); sendToFront("a", a); }
