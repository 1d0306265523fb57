var c = getCamera(); debugPrint(c.position.x, interpolateLinear(0.25, 10, 20));
syncGetValue('camera:x'); random(7); readFile('data/none.txt');
