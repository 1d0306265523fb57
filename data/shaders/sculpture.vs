// The sculpture's surface, lit per pixel: hands the eye-space position and normal and the
// texture coordinates on to sculpture.fs.
#version 120
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
