// The usage guide, printed once above the status line. It starts with a line
// feed and ends without one; the start screen adds the blank row after it.
// Kept in UTF-8 so that it reads as it prints, and written from flash as
// it is: a terminal that takes another encoding gets it converted piece by
// piece as it goes out.
#pragma once

inline constexpr char guide_text[] =
    "\n"
    "          ☆   金   庫   ご   利   用   の   ご   案   内   ☆\n"
    "\n"
    "初期状態では金庫は開いたままになっております。"
    "ご利用になる際には以下の手順で暗証番号を登録し、施錠してくださるようお願いいたします。\n"
    "\n"
    "    ＜暗証番号登録＞\n"
    "鍵が開いていることを確認し、ランプが点灯するまで約１秒間ボタンを押してください。"
    "ランプ点灯後、ボタンを離していただくと、３桁の暗証番号の入力が始まります。"
    "ランプがいったん消灯した後、１回ランプが短く点灯します。"
    "それから５秒間、ランプが点灯し続けますので、その間に暗証番号の１桁目の数だけボタンを押してください。"
    "５秒間経過いたしますと、１桁目の入力が終了し、ランプが一度消灯されます。"
    "その後、２回ランプが点滅しますので、１桁目と同様にして暗証番号の２桁目を入力してください。"
    "同様に３桁目を入力して頂きますと、暗証番号が登録されます。"
    "その後、暗証番号の確認を行いますので、同じ暗証番号を入力してください。"
    "暗証番号が一致していれば施錠されます。"
    "一致していない場合は暗証番号の登録は取り消されます。\n"
    "\n"
    "    ＜開錠＞\n"
    "鍵が閉まっていることを確認し、登録と同じ手続きで１回暗証番号を入力してください。"
    "登録した暗証番号と一致しますと、３０秒間開錠されます。"
    "一致しなかった場合、ペナルティとして５分間操作不可能になります。"
    ;
