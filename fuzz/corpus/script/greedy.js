var kept = []; for (;;) { kept.push(new Array(4096).join('x') + kept.length); }
