var i = 0; try { while (true) { i++; } } finally { i = 0; }
