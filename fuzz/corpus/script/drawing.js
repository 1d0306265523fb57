setClearColor(0, 0, 0, 1); glPushMatrix(); glBegin(GL_TRIANGLES);
glColor4f(1, 0.5, 0, 1); glVertex3f(0, 0, 0); glVertex3f(1, 0, 0); glVertex3f(0, 1, 0);
glEnd(); glPopMatrix(); var t = imageLoadImage('data/missing.png'); setTextSize(2, 2);
