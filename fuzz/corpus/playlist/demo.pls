[playlist]
File1=intro.ogg
Title1=Intro
Length1=95
File2=theme.ogg
Title2=Main theme
Length2=240
NumberOfEntries=2
Version=2
