# Every word of the text tail from 0x80036670 to 0x8003797F (once each, at its first address),
# beside the same word with the fields its instruction does not use cleared (the form a
# disassembler names). The build disassembles this with the cross objdump; tail_data_test.cpp
# holds its names to the shared decoder and every word of the stretch to this list.
        .set    noreorder
        .section .text
        .word   0x00000000, 0x00000000      # 80036670  sll zero,zero,0
        .word   0x1F8010F4, 0x1F8010F4      # 8003667C  bgtz gp
        .word   0x1F801080, 0x1F801080      # 800366A0  bgtz gp
        .word   0x00007010, 0x00007010      # 800366A8  mfhi t6
        .word   0x00017410, 0x00007010      # 800366AC  mfhi t6
        .word   0x800169A0, 0x800169A0      # 800366E8  lb at,27040(zero)
        .word   0x80016998, 0x80016998      # 800366EC  lb at,27032(zero)
        .word   0x8001698C, 0x8001698C      # 800366F0  lb at,27020(zero)
        .word   0x80016984, 0x80016984      # 800366F4  lb at,27012(zero)
        .word   0x80016978, 0x80016978      # 800366F8  lb at,27000(zero)
        .word   0x8001696C, 0x8001696C      # 800366FC  lb at,26988(zero)
        .word   0x80016960, 0x80016960      # 80036700  lb at,26976(zero)
        .word   0x80016954, 0x80016954      # 80036704  lb at,26964(zero)
        .word   0x8001694C, 0x8001694C      # 80036708  lb at,26956(zero)
        .word   0x80016940, 0x80016940      # 8003670C  lb at,26944(zero)
        .word   0x80016934, 0x80016934      # 80036710  lb at,26932(zero)
        .word   0x8001692C, 0x8001692C      # 80036714  lb at,26924(zero)
        .word   0x80016920, 0x80016920      # 80036718  lb at,26912(zero)
        .word   0x80016910, 0x80016910      # 8003671C  lb at,26896(zero)
        .word   0x80016904, 0x80016904      # 80036720  lb at,26884(zero)
        .word   0x80016900, 0x80016900      # 80036724  lb at,26880(zero)
        .word   0x800168F4, 0x800168F4      # 80036728  lb at,26868(zero)
        .word   0x800168E8, 0x800168E8      # 8003672C  lb at,26856(zero)
        .word   0x800168DC, 0x800168DC      # 80036734  lb at,26844(zero)
        .word   0x800168D0, 0x800168D0      # 80036738  lb at,26832(zero)
        .word   0x800168C4, 0x800168C4      # 8003673C  lb at,26820(zero)
        .word   0x800168B8, 0x800168B8      # 80036740  lb at,26808(zero)
        .word   0x800168AC, 0x800168AC      # 80036754  lb at,26796(zero)
        .word   0x800169E0, 0x800169E0      # 80036768  lb at,27104(zero)
        .word   0x800169D4, 0x800169D4      # 8003676C  lb at,27092(zero)
        .word   0x800169C8, 0x800169C8      # 80036770  lb at,27080(zero)
        .word   0x800169BC, 0x800169BC      # 80036774  lb at,27068(zero)
        .word   0x800169B4, 0x800169B4      # 80036778  lb at,27060(zero)
        .word   0x800169A8, 0x800169A8      # 8003677C  lb at,27048(zero)
        .word   0x00000002, 0x00000002      # 800367A8  srl zero,zero,0
        .word   0x00000003, 0x00000003      # 80036910  sra zero,zero,0
        .word   0x00000001, 0x00000001      # 80036940  special?01
        .word   0x1F801800, 0x1F801800      # 80036988  bgtz gp
        .word   0x1F801803, 0x1F801803      # 8003698C  bgtz gp
        .word   0x1F801020, 0x1F801020      # 80036990  bgtz gp
        .word   0x1F801801, 0x1F801801      # 80036994  bgtz gp
        .word   0x1F801802, 0x1F801802      # 80036998  bgtz gp
        .word   0x1F801C00, 0x1F801C00      # 8003699C  bgtz gp
        .word   0x800369A0, 0x800369A0      # 800369A4  lb v1,27040(zero)
        .word   0x800CB8DC, 0x800CB8DC      # 800369A8  lb t4,-18212(zero)
        .word   0x800366E1, 0x800366E1      # 800369AC  lb v1,26337(zero)
        .word   0x800366D0, 0x800366D0      # 800369B0  lb v1,26320(zero)
        .word   0x800366DC, 0x800366DC      # 800369B4  lb v1,26332(zero)
        .word   0x80016AA4, 0x80016AA4      # 800369B8  lb at,27300(zero)
        .word   0x1F8010B8, 0x1F8010B8      # 800369BC  bgtz gp
        .word   0x879C8000, 0x879C8000      # 80036E0C  lh gp,-32768(gp)
        .word   0x98378FAC, 0x98378FAC      # 80036E10  lwr s7,-28756(at)
        .word   0xAADCA145, 0xAADCA145      # 80036E14  swl gp,-24251(s6)
        .word   0xBFC8B504, 0xBFC8B504      # 80036E18  ignored op 2f
        .word   0xD744CB2F, 0xD744CB2F      # 80036E1C  ignored op 35
        .word   0xF1A1E411, 0xF1A1E411      # 80036E20  ignored op 3c
        .word   0x800E8000, 0x800E8000      # 80036E24  lb t6,-32768(zero)
        .word   0x802C801D, 0x802C801D      # 80036E28  lb t4,-32739(at)
        .word   0x804A803B, 0x804A803B      # 80036E2C  lb t2,-32709(v0)
        .word   0x80678058, 0x80678058      # 80036E30  lb a3,-32680(v1)
        .word   0x80858076, 0x80858076      # 80036E34  lb a1,-32650(a0)
        .word   0x80A38094, 0x80A38094      # 80036E38  lb v1,-32620(a1)
        .word   0x80C080B1, 0x80C080B1      # 80036E3C  lb zero,-32591(a2)
        .word   0x80DE80CF, 0x80DE80CF      # 80036E40  lb fp,-32561(a2)
        .word   0x80FC80ED, 0x80FC80ED      # 80036E44  lb gp,-32531(a3)
        .word   0x811A810B, 0x811A810B      # 80036E48  lb k0,-32501(t0)
        .word   0x81388129, 0x81388129      # 80036E4C  lb t8,-32471(t1)
        .word   0x81558146, 0x81558146      # 80036E50  lb s5,-32442(t2)
        .word   0x81738164, 0x81738164      # 80036E54  lb s3,-32412(t3)
        .word   0x81918182, 0x81918182      # 80036E58  lb s1,-32382(t4)
        .word   0x81AF81A0, 0x81AF81A0      # 80036E5C  lb t7,-32352(t5)
        .word   0x81CD81BE, 0x81CD81BE      # 80036E60  lb t5,-32322(t6)
        .word   0x81EB81DC, 0x81EB81DC      # 80036E64  lb t3,-32292(t7)
        .word   0x820981FA, 0x820981FA      # 80036E68  lb t1,-32262(s0)
        .word   0x82278218, 0x82278218      # 80036E6C  lb a3,-32232(s1)
        .word   0x82458236, 0x82458236      # 80036E70  lb a1,-32202(s2)
        .word   0x82638254, 0x82638254      # 80036E74  lb v1,-32172(s3)
        .word   0x82828272, 0x82828272      # 80036E78  lb v0,-32142(s4)
        .word   0x82A08291, 0x82A08291      # 80036E7C  lb zero,-32111(s5)
        .word   0x82BE82AF, 0x82BE82AF      # 80036E80  lb fp,-32081(s5)
        .word   0x82DC82CD, 0x82DC82CD      # 80036E84  lb gp,-32051(s6)
        .word   0x82FA82EB, 0x82FA82EB      # 80036E88  lb k0,-32021(s7)
        .word   0x8319830A, 0x8319830A      # 80036E8C  lb t9,-31990(t8)
        .word   0x83378328, 0x83378328      # 80036E90  lb s7,-31960(t9)
        .word   0x83558346, 0x83558346      # 80036E94  lb s5,-31930(k0)
        .word   0x83748364, 0x83748364      # 80036E98  lb s4,-31900(k1)
        .word   0x83928383, 0x83928383      # 80036E9C  lb s2,-31869(gp)
        .word   0x83B083A1, 0x83B083A1      # 80036EA0  lb s0,-31839(sp)
        .word   0x83CF83C0, 0x83CF83C0      # 80036EA4  lb t7,-31808(fp)
        .word   0x83ED83DE, 0x83ED83DE      # 80036EA8  lb t5,-31778(ra)
        .word   0x840C83FD, 0x840C83FD      # 80036EAC  lh t4,-31747(zero)
        .word   0x842A841B, 0x842A841B      # 80036EB0  lh t2,-31717(at)
        .word   0x8449843A, 0x8449843A      # 80036EB4  lh t1,-31686(v0)
        .word   0x84688458, 0x84688458      # 80036EB8  lh t0,-31656(v1)
        .word   0x84868477, 0x84868477      # 80036EBC  lh a2,-31625(a0)
        .word   0x84A58495, 0x84A58495      # 80036EC0  lh a1,-31595(a1)
        .word   0x84C384B4, 0x84C384B4      # 80036EC4  lh v1,-31564(a2)
        .word   0x84E284D3, 0x84E284D3      # 80036EC8  lh v0,-31533(a3)
        .word   0x850184F1, 0x850184F1      # 80036ECC  lh at,-31503(t0)
        .word   0x85208510, 0x85208510      # 80036ED0  lh zero,-31472(t1)
        .word   0x853E852F, 0x853E852F      # 80036ED4  lh fp,-31441(t1)
        .word   0x855D854E, 0x855D854E      # 80036ED8  lh sp,-31410(t2)
        .word   0x857C856D, 0x857C856D      # 80036EDC  lh gp,-31379(t3)
        .word   0x859B858B, 0x859B858B      # 80036EE0  lh k1,-31349(t4)
        .word   0x85BA85AA, 0x85BA85AA      # 80036EE4  lh k0,-31318(t5)
        .word   0x85D985C9, 0x85D985C9      # 80036EE8  lh t9,-31287(t6)
        .word   0x85F885E8, 0x85F885E8      # 80036EEC  lh t8,-31256(t7)
        .word   0x86178607, 0x86178607      # 80036EF0  lh s7,-31225(s0)
        .word   0x86368626, 0x86368626      # 80036EF4  lh s6,-31194(s1)
        .word   0x86558645, 0x86558645      # 80036EF8  lh s5,-31163(s2)
        .word   0x86748664, 0x86748664      # 80036EFC  lh s4,-31132(s3)
        .word   0x86938683, 0x86938683      # 80036F00  lh s3,-31101(s4)
        .word   0x86B286A2, 0x86B286A2      # 80036F04  lh s2,-31070(s5)
        .word   0x86D186C1, 0x86D186C1      # 80036F08  lh s1,-31039(s6)
        .word   0x86F086E0, 0x86F086E0      # 80036F0C  lh s0,-31008(s7)
        .word   0x870F8700, 0x870F8700      # 80036F10  lh t7,-30976(t8)
        .word   0x872E871F, 0x872E871F      # 80036F14  lh t6,-30945(t9)
        .word   0x874E873E, 0x874E873E      # 80036F18  lh t6,-30914(k0)
        .word   0x876D875D, 0x876D875D      # 80036F1C  lh t5,-30883(k1)
        .word   0x878C877D, 0x878C877D      # 80036F20  lh t4,-30851(gp)
        .word   0x0000FFF0, 0x0000FFF0      # 80036F2C  special?30
        .word   0x0000FB28, 0x0000FB28      # 80036F30  special?28
        .word   0x0000FC18, 0x00000018      # 80036F34  mult zero,zero
        .word   0x0000F6F8, 0x0000F6F8      # 80036F38  special?38
        .word   0x0000F204, 0x0000F004      # 80036F3C  sllv fp,zero,zero
        .word   0x0000EA44, 0x0000E804      # 80036F40  sllv sp,zero,zero
        .word   0x0000E128, 0x0000E128      # 80036F44  special?28
        .word   0x0000CFF8, 0x0000CFF8      # 80036F48  special?38
        .word   0x0000F880, 0x0000F880      # 80036F50  sll ra,zero,2
        .word   0x1F801018, 0x1F801018      # 80036F88  bgtz gp
        .word   0x1F8010F0, 0x1F8010F0      # 80036F8C  bgtz gp
        .word   0x1F8010B0, 0x1F8010B0      # 80036F94  bgtz gp
        .word   0x1F8010B4, 0x1F8010B4      # 80036F98  bgtz gp
        .word   0x1F801040, 0x1F801040      # 80036FC0  bgtz gp
        .word   0x00010001, 0x00010001      # 80036FE4  special?01
        .word   0x005B007D, 0x005B007D      # 80037014  special?3d
        .word   0x54B86D80, 0x54B86D80      # 80037018  no instruction
        .word   0x0000BED0, 0x0000B810      # 8003701C  mfhi s7
        .word   0xBA800000, 0xBA800000      # 80037020  swr zero,0(s4)
        .word   0x53005800, 0x53005800      # 80037024  no instruction
        .word   0x033304D6, 0x033304D6      # 80037028  special?16
        .word   0x022703F0, 0x022703F0      # 8003702C  special?30
        .word   0x01EF0374, 0x01EF0374      # 80037030  special?34
        .word   0x01B50334, 0x01B50334      # 80037034  special?34
        .word   0x013601B4, 0x013601B4      # 80037048  special?34
        .word   0x005C00B8, 0x005C00B8      # 8003704C  special?38
        .word   0x80008000, 0x80008000      # 80037050  lb zero,-32768(zero)
        .word   0x00250033, 0x00250033      # 80037058  special?33
        .word   0x4FA870F0, 0x4FA870F0      # 8003705C  no instruction
        .word   0x4410BCE0, 0x4410BCE0      # 80037060  no instruction
        .word   0x9C00C0F0, 0x9C00C0F0      # 80037064  no instruction
        .word   0x4EC05280, 0x4EC05280      # 80037068  no instruction
        .word   0x031B03E4, 0x031B0024      # 8003706C  and zero,t8,k1
        .word   0x02AF03A4, 0x02AF0024      # 80037070  and zero,s5,t7
        .word   0x02660372, 0x02660372      # 80037074  special?32
        .word   0x025D031C, 0x025D031C      # 80037078  special?1c
        .word   0x018E025C, 0x018E025C      # 8003707C  special?1c
        .word   0x0135022F, 0x0135022F      # 80037080  special?2f
        .word   0x00B701D2, 0x00000012      # 80037084  mflo zero
        .word   0x00B5018F, 0x00B5018F      # 80037088  special?0f
        .word   0x008000B4, 0x008000B4      # 8003708C  special?34
        .word   0x0026004C, 0x0026004C      # 80037090  syscall 09801
        .word   0x007F00B1, 0x007F00B1      # 8003709C  special?31
        .word   0x4510BCE0, 0x4510BCE0      # 800370A4  no instruction
        .word   0xB4C0BEF0, 0xB4C0BEF0      # 800370A8  no instruction
        .word   0x076B0904, 0x07610904      # 800370B0  bgez k1
        .word   0x065F0824, 0x06410824      # 800370B4  bgez s2
        .word   0x061607A2, 0x060007A2      # 800370B8  bltz s0
        .word   0x05ED076C, 0x05E1076C      # 800370BC  bgez t7
        .word   0x042E05EC, 0x042005EC      # 800370C0  bltz at
        .word   0x0305050F, 0x0305050F      # 800370C4  special?0f
        .word   0x02B70462, 0x02B70022      # 800370C8  sub zero,s5,s7
        .word   0x0265042F, 0x0265042F      # 800370CC  special?2f
        .word   0x01B20264, 0x01B20024      # 800370D0  and zero,t5,s2
        .word   0x00800100, 0x00000100      # 800370D4  sll zero,zero,4
        .word   0x00A900E3, 0x00A90023      # 800370E0  subu zero,a1,t1
        .word   0x4FA86F60, 0x4FA86F60      # 800370E4  no instruction
        .word   0xA680BEF0, 0xA680BEF0      # 800370EC  sh zero,-16656(s4)
        .word   0x52C05680, 0x52C05680      # 800370F0  no instruction
        .word   0x0B580DFB, 0x0B580DFB      # 800370F4  j 8d6037ec
        .word   0x0A3C0D09, 0x0A3C0D09      # 800370F8  j 88f03424
        .word   0x09730BD9, 0x09730BD9      # 800370FC  j 85cc2f64
        .word   0x08DA0B59, 0x08DA0B59      # 80037100  j 83682d64
        .word   0x05E908D9, 0x05E108D9      # 80037104  bgez t7
        .word   0x04B007EC, 0x04B007EC      # 80037108  bltzal a1
        .word   0x03D206EF, 0x03D206EF      # 8003710C  special?2f
        .word   0x031D05EA, 0x031D002A      # 80037110  slt zero,t8,sp
        .word   0x0238031C, 0x0238031C      # 80037114  special?1c
        .word   0x00AA0154, 0x00AA0154      # 80037118  special?14
        .word   0x013901A5, 0x01390025      # 80037124  or zero,t1,t9
        .word   0x50006000, 0x50006000      # 80037128  no instruction
        .word   0xB8004C00, 0xB8004C00      # 8003712C  swr zero,19456(zero)
        .word   0xC000BC00, 0xC000BC00      # 80037130  no instruction
        .word   0x5C006000, 0x5C006000      # 80037134  no instruction
        .word   0x11BB15BA, 0x11BB15BA      # 80037138  beq t5,k1
        .word   0x10BD14C2, 0x10BD14C2      # 8003713C  beq a1,sp
        .word   0x0DC111BC, 0x0DC111BC      # 80037140  jal 870446f0
        .word   0x0DC311C0, 0x0DC311C0      # 80037144  jal 870c4700
        .word   0x09C10DC0, 0x09C10DC0      # 80037148  j 87043700
        .word   0x07C10BC4, 0x07C10BC4      # 8003714C  bgez fp
        .word   0x06CD0A00, 0x06C10A00      # 80037150  bgez s6
        .word   0x05C109C2, 0x05C109C2      # 80037154  bgez t6
        .word   0x041A05C0, 0x040005C0      # 80037158  bltz zero
        .word   0x013A0274, 0x013A0274      # 8003715C  special?34
        .word   0x0231033D, 0x0231033D      # 80037168  special?3d
        .word   0x50007E00, 0x50007E00      # 8003716C  no instruction
        .word   0xB000B400, 0xB000B400      # 80037170  no instruction
        .word   0xB0004C00, 0xB0004C00      # 80037174  no instruction
        .word   0x54006000, 0x54006000      # 80037178  no instruction
        .word   0x1A311ED6, 0x1A201ED6      # 8003717C  blez s1
        .word   0x183B1D14, 0x18201D14      # 80037180  blez at
        .word   0x16B21BC2, 0x16B21BC2      # 80037184  bne s5,s2
        .word   0x15EF1A32, 0x15EF1A32      # 80037188  bne t7,t7
        .word   0x105515EE, 0x105515EE      # 8003718C  beq v0,s5
        .word   0x0F2D1334, 0x0F2D1334      # 80037190  jal 8cb44cd0
        .word   0x0C5D11F6, 0x0C5D11F6      # 80037194  jal 817447d8
        .word   0x0AE11056, 0x0AE11056      # 80037198  j 8b844158
        .word   0x07A20AE0, 0x07A00AE0      # 8003719C  bltz sp
        .word   0x02320464, 0x02320024      # 800371A0  and zero,s1,s2
        .word   0x7FFF7FFF, 0x7FFF7FFF      # 800371B0  no instruction
        .word   0x81000000, 0x81000000      # 800371B8  lb zero,0(t0)
        .word   0x0FFF1FFF, 0x0FFF1FFF      # 800371C0  jal 8ffc7ffc
        .word   0x00051005, 0x00051005      # 800371C4  special?05
        .word   0x10021004, 0x10021004      # 800371E0  beq zero,v0
        .word   0x00020004, 0x00020004      # 800371E4  sllv zero,zero,v0
        .word   0x00130017, 0x00130017      # 80037234  special?17
        .word   0x8500BEF0, 0x8500BEF0      # 80037240  lh zero,-16656(t0)
        .word   0x54C05F80, 0x54C05F80      # 80037244  no instruction
        .word   0x02AF0371, 0x02AF0371      # 80037248  special?31
        .word   0x01DF02E5, 0x01DF0025      # 8003724C  or zero,t6,ra
        .word   0x01D702B0, 0x01D702B0      # 80037250  special?30
        .word   0x026A0358, 0x026A0018      # 80037254  mult s3,t2
        .word   0x011E01D6, 0x011E01D6      # 80037258  special?16
        .word   0x00B1012D, 0x00B1012D      # 8003725C  special?2d
        .word   0x0059011F, 0x0059011F      # 80037260  special?1f
        .word   0x00E301A0, 0x00E30020      # 80037264  add zero,a3,v1
        .word   0x00400058, 0x00400018      # 80037268  mult v0,zero
        .word   0x00140028, 0x00140028      # 8003726C  special?28
        .word   0x80023B60, 0x80023B60      # 80037394  lb v0,15200(zero)
        .word   0x5441445C, 0x5441445C      # 800373A4  no instruction
        .word   0x00000041, 0x00000041      # 800373A8  special?01
        .word   0x0000005C, 0x0000005C      # 800373AC  special?1c
        .word   0x68746170, 0x68746170      # 800373B0  no instruction
        .word   0x7325203A, 0x7325203A      # 800373B4  no instruction
        .word   0x20736920, 0x20736920      # 800373B8  addi s3,v1,0x6920
        .word   0x676E6F6C, 0x676E6F6C      # 800373BC  no instruction
        .word   0x74207265, 0x74207265      # 800373C0  no instruction
        .word   0x206E6168, 0x206E6168      # 800373C4  addi t6,v1,0x6168
        .word   0x000A6425, 0x000A6025      # 800373C8  or t4,zero,t2
        .word   0x0000313B, 0x0000313B      # 800373EC  special?3b
        .word   0x64616F6C, 0x64616F6C      # 800373F0  no instruction
        .word   0x746F6E20, 0x746F6E20      # 800373F8  no instruction
        .word   0x756F6620, 0x756F6620      # 800373FC  no instruction
        .word   0x202C646E, 0x202C646E      # 80037400  addi t4,at,0x646e
        .word   0x20797274, 0x20797274      # 80037404  addi t9,v1,0x7274
        .word   0x6B6F6F6C, 0x6B6F6F6C      # 80037418  no instruction
        .word   0x25207075, 0x25207075      # 8003741C  addiu zero,t1,0x7075
        .word   0x00000A64, 0x00000824      # 80037420  and at,zero,zero
        .word   0x6E6F6720, 0x6E6F6720      # 8003742C  no instruction
        .word   0x66612065, 0x66612065      # 80037430  no instruction
        .word   0x20726574, 0x20726574      # 80037434  addi s2,v1,0x6574
        .word   0x2520796D, 0x2520796D      # 80037438  addiu zero,t1,0x796d
        .word   0x72742064, 0x72742064      # 8003743C  no instruction
        .word   0x21736569, 0x21736569      # 80037440  addi s3,t3,0x6569
        .word   0x0000000A, 0x0000000A      # 80037444  special?0a
        .word   0x43534944, 0x43534944      # 8003744C  no instruction
        .word   0x414F4C20, 0x414F4C20      # 80037450  no instruction
        .word   0x3A524544, 0x3A524544      # 80037454  xori s2,s2,0x4544
        .word   0x6C696620, 0x6C696620      # 80037458  no instruction
        .word   0x65722065, 0x65722065      # 8003745C  no instruction
        .word   0x72206461, 0x72206461      # 80037460  no instruction
        .word   0x73756665, 0x73756665      # 80037464  no instruction
        .word   0x62206465, 0x62206465      # 80037468  no instruction
        .word   0x68742079, 0x68742079      # 8003746C  no instruction
        .word   0x72642065, 0x72642065      # 80037470  no instruction
        .word   0x20657669, 0x20657669      # 80037474  addi a1,v1,0x7669
        .word   0x21372328, 0x21372328      # 80037478  addi s7,t1,0x2328
        .word   0x00000A29, 0x00000A29      # 8003747C  special?29
        .word   0x69617420, 0x69617420      # 8003748C  no instruction
        .word   0x6572206C, 0x6572206C      # 80037490  no instruction
        .word   0x21342328, 0x21342328      # 800374AC  addi s4,t1,0x2328
        .word   0x706F6320, 0x706F6320      # 800374C0  no instruction
        .word   0x72203A79, 0x72203A79      # 800374C4  no instruction
        .word   0x21322328, 0x21322328      # 800374DC  addi s2,t1,0x2328
        .word   0x66756220, 0x66756220      # 800374F4  no instruction
        .word   0x61657220, 0x61657220      # 800374F8  no instruction
        .word   0x72203A64, 0x72203A64      # 800374FC  no instruction
        .word   0x72203A6C, 0x72203A6C      # 80037530  no instruction
        .word   0x65726566, 0x65726566      # 80037560  no instruction
        .word   0x21392328, 0x21392328      # 8003757C  addi t9,t1,0x2328
        .word   0x73657220, 0x73657220      # 80037590  no instruction
        .word   0x74726174, 0x74726174      # 80037594  no instruction
        .word   0x66657220, 0x66657220      # 80037598  no instruction
        .word   0x64657375, 0x64657375      # 8003759C  no instruction
        .word   0x6874202C, 0x6874202C      # 800375A0  no instruction
        .word   0x73796173, 0x73796173      # 800375AC  no instruction
        .word   0x7274203A, 0x7274203A      # 800375B0  no instruction
        .word   0x20392079, 0x20392079      # 800375B4  addi t9,at,0x2079
        .word   0x64206E6F, 0x64206E6F      # 800375B8  no instruction
        .word   0x316B7369, 0x316B7369      # 800375BC  andi t3,t3,0x7369
        .word   0x74657220, 0x74657220      # 800375D0  no instruction
        .word   0x6E697972, 0x6E697972      # 800375D4  no instruction
        .word   0x2E2E2E67, 0x2E2E2E67      # 800375D8  sltiu t6,s1,0x2e67
        .word   0x63657320, 0x63657320      # 800375F0  no instruction
        .word   0x20646E6F, 0x20646E6F      # 800375F4  addi a0,v1,0x6e6f
        .word   0x64616572, 0x64616572      # 800375F8  no instruction
        .word   0x6874203A, 0x6874203A      # 80037604  no instruction
        .word   0x706F7473, 0x706F7473      # 80037610  no instruction
        .word   0x74612073, 0x74612073      # 80037614  no instruction
        .word   0x20372320, 0x20372320      # 80037618  addi s7,at,0x2320
        .word   0x6420666F, 0x6420666F      # 8003761C  no instruction
        .word   0x326B7369, 0x326B7369      # 80037620  andi t3,s3,0x7369
        .word   0x2578303D, 0x2578303D      # 80037628  addiu t8,t3,0x303d
        .word   0x20783830, 0x20783830      # 8003762C  addi t8,v1,0x3830
        .word   0x3D5F6172, 0x3C1F6172      # 80037630  lui ra,0x6172
        .word   0x3D5F7073, 0x3C1F7073      # 80037634  lui ra,0x7073
        .word   0x202D2078, 0x202D2078      # 80037638  addi t5,at,0x2078
        .word   0x74617473, 0x74617473      # 8003763C  no instruction
        .word   0x6E692065, 0x6E692065      # 80037640  no instruction
        .word   0x72726574, 0x72726574      # 80037644  no instruction
        .word   0x0A747075, 0x0A747075      # 80037648  j 89d1c1d4
        .word   0x38302520, 0x38302520      # 80037650  xori s0,at,0x2520
        .word   0x00000078, 0x00000078      # 80037654  special?38
        .word   0x706D7564, 0x706D7564      # 80037658  no instruction
        .word   0x2020203A, 0x2020203A      # 8003765C  addi zero,at,0x203a
        .word   0x202D2061, 0x202D2061      # 80037660  addi t5,at,0x2061
        .word   0x38302578, 0x38302578      # 80037664  xori s0,at,0x2578
        .word   0x00202D20, 0x00202820      # 80037668  add a1,at,zero
        .word   0x70616568, 0x70616568      # 800376F8  no instruction
        .word   0x6162203A, 0x6162203A      # 800376FC  no instruction
        .word   0x25206573, 0x25206573      # 80037700  addiu zero,t1,0x6573
        .word   0x2C783830, 0x2C783830      # 80037704  sltiu t8,v1,0x3830
        .word   0x7A697320, 0x7A697320      # 80037708  no instruction
        .word   0x30252065, 0x30252065      # 8003770C  andi a1,at,0x2065
        .word   0x000A7838, 0x000A7838      # 80037710  special?38
        .word   0x66000000, 0x66000000      # 80037720  no instruction
        .word   0x3F656572, 0x3C056572      # 80037724  lui a1,0x6572
        .word   0x20726F20, 0x20726F20      # 80037728  addi s2,v1,0x6f20
        .word   0x70617274, 0x70617274      # 80037744  no instruction
        .word   0x20736168, 0x20736168      # 8003774C  addi s3,v1,0x6168
        .word   0x20746F6E, 0x20746F6E      # 80037750  addi s4,v1,0x6f6e
        .word   0x000A2120, 0x000A2020      # 80037758  add a0,zero,t2
        .word   0x28707520, 0x28707520      # 80037764  slti s0,v1,0x7520
        .word   0x78383025, 0x78383025      # 80037768  no instruction
        .word   0x2E2E2E29, 0x2E2E2E29      # 8003776C  sltiu t6,s1,0x2e29
        .word   0x20475542, 0x20475542      # 80037780  addi a3,v0,0x5542
        .word   0x74206E69, 0x74206E69      # 80037784  no instruction
        .word   0x62206568, 0x62206568      # 80037788  no instruction
        .word   0x6B636F6C, 0x6B636F6C      # 8003778C  no instruction
        .word   0x61656820, 0x61656820      # 80037790  no instruction
        .word   0x0A726564, 0x0A726564      # 80037794  j 89c99590
        .word   0x65657266, 0x65657266      # 800377C0  no instruction
        .word   0x6164203A, 0x6164203A      # 800377C4  no instruction
        .word   0x6567616D, 0x6567616D      # 800377C8  no instruction
        .word   0x65682064, 0x65682064      # 800377CC  no instruction
        .word   0x72656461, 0x72656461      # 800377D0  no instruction
        .word   0x74666120, 0x74666120      # 800377D4  no instruction
        .word   0x6C62203A, 0x6C62203A      # 800377F8  no instruction
        .word   0x206B636F, 0x206B636F      # 800377FC  addi t3,v1,0x636f
        .word   0x75206E69, 0x75206E69      # 80037804  no instruction
        .word   0x000A6573, 0x000A6573      # 80037808  special?33
        .word   0x325F4449, 0x325F4449      # 80037824  andi ra,s2,0x4449
        .word   0x45444F4D, 0x45444F4D      # 80037830  no instruction
        .word   0x49422E30, 0x49422E30      # 80037834  no instruction
        .word   0x0000004E, 0x0000004E      # 80037838  special?0e
        .word   0x49422E31, 0x49422E31      # 80037840  no instruction
        .word   0x55544553, 0x55544553      # 80037848  no instruction
        .word   0x00000050, 0x00000010      # 8003784C  mfhi zero
        .word   0x2E505532, 0x2E505532      # 80037858  sltiu s0,s2,0x5532
        .word   0x004E4942, 0x000E4942      # 8003785C  srl t1,t6,5
        .word   0x203A7075, 0x203A7075      # 80037864  addi k0,at,0x7075
        .word   0x6E207325, 0x6E207325      # 80037868  no instruction
        .word   0x73646565, 0x73646565      # 8003786C  no instruction
        .word   0x6C206120, 0x6C206120      # 80037870  no instruction
        .word   0x69646165, 0x69646165      # 80037874  no instruction
        .word   0x6220676E, 0x6220676E      # 80037878  no instruction
        .word   0x736B6361, 0x736B6361      # 8003787C  no instruction
        .word   0x6873616C, 0x6873616C      # 80037880  no instruction
        .word   0x206F7420, 0x206F7420      # 80037884  addi t7,v1,0x7420
        .word   0x6B726F77, 0x6B726F77      # 80037888  no instruction
        .word   0x746F6F72, 0x746F6F72      # 80037898  no instruction
        .word   0x20746120, 0x20746120      # 8003789C  addi s4,v1,0x6120
        .word   0x6E756F66, 0x6E756F66      # 800378AC  no instruction
        .word   0x73252064, 0x73252064      # 800378B0  no instruction
        .word   0x25207461, 0x25207461      # 800378B8  addiu zero,t1,0x7461
        .word   0x73202C64, 0x73202C64      # 800378BC  no instruction
        .word   0x20657A69, 0x20657A69      # 800378C0  addi a1,v1,0x7a69
        .word   0x76206F6E, 0x76206F6E      # 800378D0  no instruction
        .word   0x64696C61, 0x64696C61      # 800378D4  no instruction
        .word   0x25272065, 0x25272065      # 800378DC  addiu a3,t1,0x2065
        .word   0x6E202773, 0x6E202773      # 800378E0  no instruction
        .word   0x6620746F, 0x6620746F      # 800378E4  no instruction
        .word   0x646E756F, 0x646E756F      # 800378E8  no instruction
        .word   0x206E6F20, 0x206E6F20      # 800378EC  addi t6,v1,0x6f20
        .word   0x002E4443, 0x000E4443      # 800378F0  sra t0,t6,17
        .word   0x64627573, 0x64627573      # 800378F8  no instruction
        .word   0x25207269, 0x25207269      # 800378FC  addiu zero,t1,0x7269
        .word   0x73202C73, 0x73202C73      # 80037900  no instruction
        .word   0x6F746365, 0x6F746365      # 80037904  no instruction
        .word   0x64252072, 0x64252072      # 80037908  no instruction
        .word   0x69642061, 0x69642061      # 8003791C  no instruction
        .word   0x74636572, 0x74636572      # 80037920  no instruction
        .word   0x2079726F, 0x2079726F      # 80037924  addi t9,v1,0x726f
        .word   0x2720666F, 0x2720666F      # 80037928  addiu zero,t9,0x666f
        .word   0x20277325, 0x20277325      # 8003792C  addi a3,at,0x7325
        .word   0x61206E6F, 0x61206E6F      # 80037934  no instruction
        .word   0x2E444320, 0x2E444320      # 80037938  sltiu a0,s2,0x4320
        .word   0x69207325, 0x69207325      # 80037954  no instruction
        .word   0x6F742073, 0x6F742073      # 80037958  no instruction
        .word   0x6564206F, 0x6564206F      # 8003795C  no instruction
        .word   0x000A7065, 0x000A7025      # 80037960  or t6,zero,t2
