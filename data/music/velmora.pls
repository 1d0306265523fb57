[playlist]
File1=velmora.ogg
Title1=Velmora
Length1=48
NumberOfEntries=1
Version=2
